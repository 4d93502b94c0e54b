// quorvalist: lists the conferences of the board in the current directory.
// The composition root: the host's parts, the console and the run are made
// here, and each unit is handed the interfaces it uses.
#include "run/command_line.hpp"
#include "host/host_parts.hpp"
#include "run/listing_run.hpp"
#include "run/usage.hpp"
#include "screen/screen_parts.hpp"
#include "host_terminal.hpp"

int main(int argc, char** argv) {
  quorvalist::HostParts host(argc, argv);
  // Help and the version touch no file and draw no screen.
  const quorvalist::CommandLine commandLine(host.process.commandTail());
  switch (commandLine.request()) {
    case quorvalist::Request::help:
      host.streams.writeOutput(quorvalist::helpText());
      return 0;
    case quorvalist::Request::version:
      host.streams.writeOutput(quorvalist::versionText());
      return 0;
    case quorvalist::Request::listing:
      break;
  }
  host.process.trapArithmetic();
  quorvalist::Console console(host.streams, host.modes, host.capabilities, host.clock,
                              quorvalist::openHostTerminal);
  return quorvalist::ListingRun(console, commandLine, host.files, host.streams, host.capabilities,
                                host.keyboard, host.launcher, host.process)
      .run();
}
