// The program's only door to the host: files, standard output, the place the
// code was loaded at. Everything else is written against this interface so
// that tests can make any host call fail with any host fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <span>
#include <string_view>

namespace quorvalist {

class StandardOutput;
class Terminal;

// The host's error answers, classified once (in HostSystem). Each unit maps a
// class onto its own failure number.
//
//   host error (POSIX)                        class
//   ENOENT on opening an existing name        notFound
//   ENOENT on creating, ENOTDIR               pathNotFound (a directory is missing)
//   EACCES EPERM EISDIR ELOOP ENAMETOOLONG    accessDenied
//   ESPIPE                                    accessDenied
//   EMFILE ENFILE                             noHandle
//   ENOSPC EDQUOT on creating                 noDirectoryEntry
//   ENOSPC EDQUOT EFBIG on writing            diskFull (and a short write count)
//   EAGAIN EWOULDBLOCK EBUSY ETXTBSY          sharingConflict
//   EROFS                                     writeProtected
//   ENXIO ENODEV                              unknownUnit
//   EIO while writing                         writeFault
//   EIO otherwise                             deviceError
//   ENOMEDIUM                                 notReady
//   EMEDIUMTYPE                               unknownMedium
//   anything else                             otherRefusal
enum class HostFault : std::uint8_t {
  none,
  notFound,
  pathNotFound,
  accessDenied,
  noHandle,
  noDirectoryEntry,
  sharingConflict,
  diskFull,
  writeProtected,
  unknownUnit,
  writeFault,
  notReady,
  unknownMedium,
  deviceError,
  otherRefusal,
};

// The failure number of the faults that every file step maps the same way (a
// sharing conflict, a write-protected disk and the hardware kinds); 0 for the
// faults whose number depends on the step.
int commonFailureNumber(HostFault fault);

enum class Access : std::uint8_t { read, write, readWrite };

struct FileResult {
  int handle = -1;
  HostFault fault = HostFault::none;
};

struct CountResult {
  std::size_t count = 0;
  HostFault fault = HostFault::none;
};

// How a program started by runProgram fared.
enum class Launch : std::uint8_t {
  ended,     // it ran and has ended, whatever its outcome
  noMemory,  // the host had not the memory (or processes) to start it
  refused,   // it could not be started for any other reason
};

struct TerminalSize {
  int columns = 0;
  int rows = 0;
  bool operator==(const TerminalSize&) const = default;
};

class System {
 public:
  virtual ~System() = default;

  // Opens an existing file of the current directory; never creates one and
  // never changes its content.
  virtual FileResult openFile(const char* name, Access access) = 0;
  // Creates an empty file with the host's default permissions and opens it
  // for writing. A file that appeared meanwhile is opened as it is, never cut.
  virtual FileResult createFile(const char* name) = 0;
  // One positioned read of up to buffer.size() bytes at a byte offset; fewer
  // bytes (none at all) at the end of the file are no fault.
  virtual CountResult readAt(int handle, std::int64_t offset, std::span<char> buffer) = 0;
  // Writes at the file's current offset. A count below bytes.size() without a
  // fault means the disk took no more.
  virtual CountResult write(int handle, std::span<const char> bytes) = 0;
  // Cuts the file to length zero.
  virtual HostFault truncate(int handle) = 0;
  // Gives the handle back; it is free again even when a fault is answered.
  virtual HostFault closeFile(int handle) = 0;

  // Writes to the standard output. A failed write is lost without a report.
  virtual void writeOutput(std::string_view bytes) = 0;

  // A 16-bit number for where the host loaded the program's code: the first
  // half of a failure place.
  virtual std::uint16_t codeSegment() = 0;

  // The host's way of showing the Display at its console, when the standard
  // output is the console: the terminal's screen or the console window.
  virtual std::unique_ptr<Terminal> openTerminal(StandardOutput& output) = 0;
  // Device information: whether the standard input or output is a terminal.
  virtual bool inputIsTerminal() = 0;
  virtual bool outputIsTerminal() = 0;
  // The size of the terminal on the standard output; 0 x 0 when there is
  // none or it does not say.
  virtual TerminalSize terminalSize() = 0;
  // While the program draws, keys typed at a terminal on the standard input
  // must not echo onto its screen: holdEcho switches echo off (the user's
  // modes are saved), releaseEcho puts the user's modes back. Both do
  // nothing when the standard input is no terminal; the termination signals
  // of restoreOnSignal put the modes back too.
  virtual void holdEcho() = 0;
  virtual void releaseEcho() = 0;
  // The keyboard: waits about `milliseconds`, throws away every key typed so
  // far, then reads one key without echo and gives the terminal's modes back.
  virtual void awaitKey(int milliseconds) = 0;
  // From now on an arithmetic trap (SIGFPE, or a Win32 integer divide
  // exception) in the program throws, at the trapping instruction, RunError
  // 11 "Division by zero", or 6 "Overflow" for a POSIX integer-overflow trap.
  // Code that can trap must be built with -fnon-call-exceptions.
  virtual void trapArithmetic() = 0;
  // The text after the program's name. A POSIX host hands the arguments
  // over already split, so they are joined by single spaces; a Win32 host
  // keeps the command line whole, and the tail is taken from it as typed.
  virtual std::string commandTail() = 0;
  // The program's environment: NUL-ended entries, then a null pointer.
  virtual const char* const* environment() = 0;
  // The command interpreter to use when the environment names none: the one
  // shipped with the program where the host has no DOS-like interpreter of
  // its own, else the host's.
  virtual std::string defaultInterpreter() = 0;
  // Starts `path` with `arguments` and the program's environment, and waits
  // until it has ended; its exit status is not looked at. A host whose
  // programs receive one command line gets the path quoted, then the
  // arguments joined by single spaces as they stand. While the program runs,
  // the break keys are its alone; it starts with the host's usual handling
  // of every signal.
  virtual Launch runProgram(const std::string& path, const std::vector<std::string>& arguments) = 0;
  // Asks the terminal on the standard output where its cursor is (a cursor
  // position report read from the standard input, waited for at most
  // `milliseconds`); nothing when no answer comes.
  virtual std::optional<std::pair<int, int>> askCursorPosition(int milliseconds) = 0;
  // A clock for pacing the terminal's frames.
  virtual std::int64_t milliseconds() = 0;
  // From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT first write `bytes` to
  // the standard output and then take their usual effect. The bytes must
  // outlive the program. A console window is given back by its own screen.
  virtual void restoreOnSignal(std::string_view bytes) = 0;
};

}  // namespace quorvalist
