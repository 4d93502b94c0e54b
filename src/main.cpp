// quorvalist: lists the conferences of the board in the current directory.
// The composition root: the host's parts, the screen's, and the units of the
// run are made here, and each unit is handed the interfaces it uses.
#include "host/host_parts.hpp"
#include "host_terminal.hpp"
#include "listing/conference_file.hpp"
#include "listing/listing_file.hpp"
#include "run/command_line.hpp"
#include "run/failure_report.hpp"
#include "run/listing_run.hpp"
#include "run/print_step.hpp"
#include "run/progress_screen.hpp"
#include "run/usage.hpp"
#include "screen/screen_parts.hpp"
#include "screen/standard_output.hpp"

int main(int argc, char** argv) {
  using namespace quorvalist;
  HostParts host(argc, argv);
  // Help and the version touch no file and draw no screen.
  const CommandLine commandLine(host.process.commandTail());
  switch (commandLine.request()) {
    case Request::help:
      host.streams.writeOutput(helpText());
      return 0;
    case Request::version:
      host.streams.writeOutput(versionText());
      return 0;
    case Request::listing:
      break;
  }
  host.process.trapArithmetic();

  StandardOutput output(host.streams);
  ScreenParts screen(output, host.capabilities,
                     ScreenParts::drawsOn(host.capabilities) ? openHostTerminal(host, output) : nullptr);
  TextScreen& text = screen.textScreen();
  ProgressScreen progress(text);
  // An open that waits (a FIFO without its other end) shows the run as it
  // stands, as a write that waits does.
  if (text.drawsFrames()) host.files.watchWaits(progress);
  ConferenceFile conferences(host.files);
  ListingFile listing(host.files);
  FailureReport failure(host.streams, host.capabilities, host.keyboard, host.process, screen.systemConsole(),
                        text);
  PrintStep print(host.launcher, text, output, screen.commandScreen());
  return ListingRun({progress, conferences, listing, failure, print}, text, output, host.streams, commandLine)
      .run();
}
