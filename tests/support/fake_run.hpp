// The listing run on a fake host, built as main builds it, its screen drawn
// on the escape-sequence terminal whenever the fake's standard output is a
// terminal to draw on.
#pragma once

#include <memory>

#include "run/listing_run.hpp"
#include "screen/ansi_terminal.hpp"
#include "screen/screen_parts.hpp"
#include "support/fake_host.hpp"

namespace quorvalist::testing {

// Runs the whole listing with `commandLine` and gives its exit status; the
// screen is gone (its last bytes written) when it returns.
inline int runListing(FakeHost& host, const CommandLine& commandLine) {
  StandardOutput output(host.streams);
  ScreenParts screen(output, host.capabilities,
                     ScreenParts::drawsOn(host.capabilities)
                         ? std::make_unique<AnsiTerminal>(output, host.modes, host.capabilities, host.pace)
                         : nullptr);
  TextScreen& text = screen.textScreen();
  ProgressScreen progress(text);
  ConferenceFile conferences(host.files);
  ListingFile listing(host.files);
  FailureReport failure(host.streams, host.capabilities, host.keyboard, host.process, screen.systemConsole(),
                        text);
  PrintStep print(host.launcher, text, output, screen.commandScreen());
  return ListingRun({progress, conferences, listing, failure, print}, text, output, host.streams, commandLine)
      .run();
}

}  // namespace quorvalist::testing
