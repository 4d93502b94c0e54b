// The stop after a failure: the report line through the system console, the
// closing of every open file, the key prompt and the exit status.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/open_file.hpp"
#include "core/run_error.hpp"
#include "host/process.hpp"
#include "host/standard_streams.hpp"
#include "host/keyboard.hpp"
#include "host/terminal_capabilities.hpp"
#include "screen/system_console.hpp"
#include "screen/text_screen.hpp"

namespace quorvalist {

class FailureReport {
 public:
  FailureReport(StandardStreams& streams, TerminalCapabilities& capabilities, Keyboard& keyboard,
                Process& process, SystemConsole& console, TextScreen& screen)
      : streams_(streams),
        capabilities_(capabilities),
        keyboard_(keyboard),
        process_(process),
        console_(console),
        screen_(screen) {}

  // Writes the report of `error` (also to the standard error, as one line,
  // when the standard output is not the terminal), closes every file of
  // `files` still open (a failure while closing is reported in the same
  // form and closing goes on),
  // waits for a key when a person sits at the terminal, finishes the screen
  // and gives the exit status: the failure's number, or 1 after a system
  // failure. `step` is the failing step's code, the second half of the
  // failure place.
  int report(const RunError& error, std::uint16_t step, std::initializer_list<OpenFile*> files);

  // "XXXX:XXXX": the code segment and the step, in upper-case hexadecimal.
  static std::string failurePlace(std::uint16_t segment, std::uint16_t step);

  // How long the prompt waits before it throws typed keys away.
  static constexpr int promptPauseMilliseconds = 200;

 private:
  void lineEnd();
  void writeReport(const RunError& error, const std::string& place);

  StandardStreams& streams_;
  TerminalCapabilities& capabilities_;
  Keyboard& keyboard_;
  Process& process_;
  SystemConsole& console_;
  TextScreen& screen_;
};

}  // namespace quorvalist
