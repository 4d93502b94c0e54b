// The command line and the command interpreter: the print switch, and
// running one command line through the interpreter that COMSPEC names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/standard_output.hpp"
#include "console/system.hpp"
#include "console/text_screen.hpp"

namespace quorvalist {

// The command tail, normalised: leading spaces dropped (only byte 32), ended
// before the first CR or NUL, a to z upper-cased; trailing spaces stay.
std::string commandLineText(System& system);
// Each byte from "a" to "z" made its capital; every other byte unchanged.
std::string upperCase(std::string_view text);
// True when the command line, upper-cased, is exactly "/PR".
bool isPrintSwitch(System& system);

// What the command line asks for: the listing run (with or without the
// print switch), or only the program's help or its version.
enum class Request : std::uint8_t { listing, help, version };
// "--help", "-h" and "/?" ask for help, "--version" for the version, in any
// letter case; every other command line is a listing run.
Request requestOf(System& system);
// One line for the standard error when the command line is neither empty
// nor the print switch: it was not taken as one, and nothing was printed.
// Empty otherwise.
std::string ignoredCommandLine(System& system);

class CommandShell {
 public:
  // The longest command the interpreter's tail can carry after "/C ".
  static constexpr std::size_t maximumCommand = 124;

  // `commandScreen` shows what the command writes on a terminal of its own;
  // null: it inherits the standard handles.
  CommandShell(System& system, TextScreen& screen, StandardOutput& output,
               WaitingScreen* commandScreen)
      : system_(system), screen_(screen), output_(output), commandScreen_(commandScreen) {}

  // Runs the command line through the command interpreter and returns when
  // it has ended, whatever it did. Throws 5 "Illegal function call" for a
  // command over 124 characters (before anything else happens), 7 "Out of
  // memory" when the interpreter cannot be started for lack of memory and 5
  // when it cannot be started at all (both after the screen is taken back).
  void run(std::string_view command);

  // The interpreter: the text after the first environment entry that begins
  // with exactly "COMSPEC=", else the interpreter shipped with the program.
  std::string interpreter();

 private:
  System& system_;
  TextScreen& screen_;
  StandardOutput& output_;
  WaitingScreen* commandScreen_;
};

}  // namespace quorvalist
