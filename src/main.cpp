// quorvalist: lists the conferences of the board in the current directory.
#include "command/command_line.hpp"
#include "screen/console.hpp"
#include "screen/host_terminal.hpp"
#include "host/host_system.hpp"
#include "run/listing_run.hpp"
#include "run/usage.hpp"

int main(int argc, char** argv) {
  quorvalist::HostSystem system(argc, argv);
  // Help and the version touch no file and draw no screen.
  const quorvalist::CommandLine commandLine(system.commandTail());
  switch (commandLine.request()) {
    case quorvalist::Request::help:
      system.writeOutput(quorvalist::helpText());
      return 0;
    case quorvalist::Request::version:
      system.writeOutput(quorvalist::versionText());
      return 0;
    case quorvalist::Request::listing:
      break;
  }
  // The system-version checks of the start have no counterpart here: every
  // POSIX host has the file access modes they guard. Nor has break checking:
  // Ctrl+C keeps its usual effect, and the terminal is given back on it.
  system.trapArithmetic();
  quorvalist::Console console(system, quorvalist::openHostTerminal);
  return quorvalist::ListingRun(console, commandLine).run();
}
