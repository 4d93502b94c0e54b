// Starting another program: the command interpreter and what it needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "host/waiting_screen.hpp"

namespace quorvalist {

// How a program started by runProgram fared.
enum class Launch : std::uint8_t {
  ended,     // it ran and has ended, whatever its outcome
  noMemory,  // the host had not the memory (or processes) to start it
  noHandle,  // the program had no file handle left to start it with
  refused,   // it could not be started for any other reason
};

// How a program started by runProgram fared, and how it ended.
struct Launched {
  // A start that failed is its Launch alone.
  Launched(Launch how = Launch::ended) : launch(how) {}  // NOLINT: a Launch is a Launched
  bool operator==(Launch how) const { return launch == how; }

  Launch launch;
  // For a program that ended: its exit status, or the number of the signal
  // that ended it (0: none).
  int status = 0;
  int signal = 0;
};

class Launcher {
 public:
  // The program's environment: NUL-ended entries, then a null pointer.
  virtual const char* const* environment() = 0;
  // The command interpreter to use when the environment names none: the one
  // shipped with the program where the host has no DOS-like interpreter of
  // its own, else the host's.
  virtual std::string defaultInterpreter() = 0;
  // Starts `path` with `arguments` and the program's environment, and waits
  // until it has ended; how it ended is told, for a note. A host whose
  // programs receive one command line gets the path quoted, then the
  // arguments joined by single spaces as they stand. While the program runs,
  // the break keys are its alone; it starts with the host's usual handling
  // of every signal. With a `screen`, where the host can, the program runs
  // on a terminal of its own of the screen's size, whose output goes onto
  // the screen and to which the user's keys go; without one it inherits the
  // standard handles.
  virtual Launched runProgram(const std::string& path, const std::vector<std::string>& arguments,
                            WaitingScreen* screen) = 0;

 protected:
  ~Launcher() = default;
};

}  // namespace quorvalist
