// The program's one driver: opens both files, lists every conference of
// "mconf.dat" into "conflist.txt", closes them and ends.
#pragma once

#include <string>

#include "run/command_line.hpp"
#include "core/run_error.hpp"
#include "host/arithmetic_trap.hpp"
#include "host/files.hpp"
#include "host/keyboard.hpp"
#include "host/launcher.hpp"
#include "host/process.hpp"
#include "host/standard_streams.hpp"
#include "host/terminal_capabilities.hpp"
#include "listing/conference_file.hpp"
#include "listing/line_template.hpp"
#include "listing/listing_file.hpp"
#include "screen/screen_parts.hpp"
#include "run/failure_report.hpp"
#include "run/print_step.hpp"
#include "run/progress_screen.hpp"
#include "run/run_step.hpp"

namespace quorvalist {

// The run's failure for an arithmetic trap: 6 "Overflow" for an overflow
// trap, 11 "Division by zero" for every other.
RunError runErrorOf(ArithmeticTrap trap);

class ListingRun {
 public:
  // `commandLine` decides the print step and the note at the end. The
  // files are the board's and the listing's; the standard streams take the
  // notes at the end; what the terminal can show, the keyboard and the process serve the
  // failure report, and the launcher the print step.
  ListingRun(Console& console, const CommandLine& commandLine, Files& files,
             StandardStreams& streams, TerminalCapabilities& capabilities, Keyboard& keyboard,
             Launcher& launcher, Process& process);

  // Runs the whole listing and gives the exit status: 0 after a normal end,
  // the failure's number after a numbered failure, 1 after a system failure
  // (the failure report has been written and every file closed by then).
  // A command line that is neither empty nor the print switch, and a print
  // command that failed, are told of on the standard error at the end.
  int run();

 private:
  void listConferences();
  void at(RunStep step) { step_ = step; }

  Console& console_;
  const CommandLine& commandLine_;
  StandardStreams& streams_;
  ProgressScreen progress_;
  ConferenceFile conferences_;
  ListingFile listing_;
  FailureReport failure_;
  PrintStep print_;
  const ParsedTemplate fileLine_{fileTemplate};  // parsed once per run
  LineTemplate line_;
  RunStep step_ = RunStep::start;
  std::string printNote_;  // how the print command failed, if it did
};

}  // namespace quorvalist
