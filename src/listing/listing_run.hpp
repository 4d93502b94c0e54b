// The program's one driver: opens both files, lists every conference of
// "mconf.dat" into "conflist.txt", closes them and ends.
#pragma once

#include "console/command_shell.hpp"
#include "console/console.hpp"
#include "listing/conference_file.hpp"
#include "listing/line_template.hpp"
#include "listing/listing_file.hpp"
#include "listing/progress_screen.hpp"
#include "listing/run_step.hpp"

namespace quorvalist {

class ListingRun {
 public:
  explicit ListingRun(Console& console);

  // Runs the whole listing and gives the exit status: 0 after a normal end,
  // the failure's number after a numbered failure, 1 after a system failure
  // (the failure report has been written and every file closed by then).
  // A command line that is neither empty nor the print switch is told of
  // on the standard error at the end.
  int run();

 private:
  void listConferences();
  void at(RunStep step) { step_ = step; }

  Console& console_;
  ProgressScreen progress_;
  ConferenceFile conferences_;
  ListingFile listing_;
  LineTemplate line_;
  RunStep step_ = RunStep::start;
};

}  // namespace quorvalist
