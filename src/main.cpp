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
  quorvalist::HostProcess process(argc, argv);
  quorvalist::HostStreams streams;
  // Help and the version touch no file and draw no screen.
  const quorvalist::CommandLine commandLine(process.commandTail());
  switch (commandLine.request()) {
    case quorvalist::Request::help:
      streams.writeOutput(quorvalist::helpText());
      return 0;
    case quorvalist::Request::version:
      streams.writeOutput(quorvalist::versionText());
      return 0;
    case quorvalist::Request::listing:
      break;
  }
  // The system-version checks of the start have no counterpart here: every
  // POSIX host has the file access modes they guard. Nor has break checking:
  // Ctrl+C keeps its usual effect, and the terminal is given back on it.
  process.trapArithmetic();
  quorvalist::HostFiles files(streams);
  quorvalist::HostTerminalModes modes;
  quorvalist::HostTerminalCapabilities capabilities(modes);
  quorvalist::HostKeyboard keyboard(modes);
  quorvalist::HostLauncher launcher(modes);
  quorvalist::HostClock clock;
  quorvalist::Console console(streams, modes, capabilities, clock, quorvalist::openHostTerminal);
  return quorvalist::ListingRun(console, commandLine, files, streams, capabilities, keyboard,
                                launcher, process)
      .run();
}
