// The command line after the program's name, read once at start: the print
// switch, the requests for help and the version, and the note for any other
// text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvalist {

// Each byte from "a" to "z" made its capital; every other byte unchanged.
std::string upperCase(std::string_view text);
// The command tail, normalised: leading spaces dropped (only byte 32), ended
// before the first CR or NUL, the blanks (spaces and tabs) that end it
// dropped, a to z upper-cased.
std::string commandLineText(std::string_view tail);

// What the command line asks for: the listing run (with or without the
// print switch), or only the program's help or its version.
enum class Request : std::uint8_t { listing, help, version };

class CommandLine {
 public:
  // `tail` as the host's commandTail gives it.
  explicit CommandLine(std::string tail);

  // True when the command line, upper-cased, is exactly "/PR".
  bool isPrintSwitch() const { return text_ == "/PR"; }
  // "--help", "-h" and "/?" ask for help, "--version" for the version, in
  // any letter case; every other command line is a listing run.
  Request request() const;
  // One line for the standard error when the command line is neither empty
  // nor the print switch: it was not taken as one, and nothing was printed.
  // It names the command line without the blanks that end it, and fits a
  // row of 80 columns, a long one cut with "...". Empty otherwise.
  std::string ignoredNote() const;

 private:
  std::string tail_;
  std::string text_;  // commandLineText(tail_)
};

}  // namespace quorvalist
