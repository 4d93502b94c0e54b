// The program's one driver: opens both files, lists every conference of
// "mconf.dat" into "conflist.txt", closes them and ends.
#pragma once

#include <string>

#include "core/run_error.hpp"
#include "host/arithmetic_trap.hpp"
#include "host/standard_streams.hpp"
#include "listing/conference_file.hpp"
#include "listing/line_template.hpp"
#include "listing/listing_file.hpp"
#include "run/command_line.hpp"
#include "run/failure_report.hpp"
#include "run/print_step.hpp"
#include "run/progress_screen.hpp"
#include "run/run_step.hpp"
#include "screen/standard_output.hpp"
#include "screen/text_screen.hpp"

namespace quorvalist {

// The run's failure for an arithmetic trap: 6 "Overflow" for an overflow
// trap, 11 "Division by zero" for every other.
RunError runErrorOf(ArithmeticTrap trap);

// The units that the run drives, each built (by main) with what it uses.
struct RunUnits {
  ProgressScreen& progress;
  ConferenceFile& conferences;
  ListingFile& listing;
  FailureReport& failure;
  PrintStep& print;
};

class ListingRun {
 public:
  // `units` do the steps; `screen` is the text screen they show the run on,
  // and `output` the standard output it writes through, which has written
  // all it holds before the notes at the end go to `streams`' standard
  // error. `commandLine` decides the print step and the note at the end.
  ListingRun(const RunUnits& units, TextScreen& screen, StandardOutput& output,
             StandardStreams& streams, const CommandLine& commandLine);

  // Runs the whole listing and gives the exit status: 0 after a normal end,
  // the failure's number after a numbered failure, 1 after a system failure
  // (the failure report has been written and every file closed by then).
  // A command line that is neither empty nor the print switch, and a print
  // command that failed, are told of on the standard error at the end.
  int run();

 private:
  void listConferences();
  void at(RunStep step) { step_ = step; }

  ProgressScreen& progress_;
  ConferenceFile& conferences_;
  ListingFile& listing_;
  FailureReport& failure_;
  PrintStep& print_;
  TextScreen& screen_;
  StandardOutput& output_;
  StandardStreams& streams_;
  const CommandLine& commandLine_;
  const ParsedTemplate fileLine_{fileTemplate};  // parsed once per run
  LineTemplate line_;
  FormattedLine formatted_;  // each listing line, before it is written
  RunStep step_ = RunStep::start;
  std::string printNote_;  // how the print command failed, if it did
};

}  // namespace quorvalist
