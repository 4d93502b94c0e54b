// The listing run on a fake host, its console opened on the escape-sequence
// terminal whenever the fake's standard output is a terminal.
#pragma once

#include "run/listing_run.hpp"
#include "support/ansi_console.hpp"
#include "support/fake_host.hpp"

namespace quorvalist::testing {

// Runs the whole listing with `commandLine` and gives its exit status; the
// console is gone (its last bytes written) when it returns.
inline int runListing(FakeHost& host, const CommandLine& commandLine) {
  Console console(host.streams, host.modes, host.capabilities, host.clock, openAnsiTerminal);
  return ListingRun(console, commandLine, host.files, host.streams, host.capabilities,
                    host.keyboard, host.launcher, host.process)
      .run();
}

}  // namespace quorvalist::testing
