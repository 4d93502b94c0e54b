// quorvalist: lists the conferences of the board in the current directory.
#include "console/console.hpp"
#include "console/host_system.hpp"
#include "listing/listing_run.hpp"

int main(int argc, char** argv) {
  quorvalist::HostSystem system(argc, argv);
  // The system-version checks of the start have no counterpart here: every
  // POSIX host has the file access modes they guard. Nor has break checking:
  // Ctrl+C keeps its usual effect, and the terminal is given back on it.
  system.trapArithmetic();
  quorvalist::Console console(system);
  return quorvalist::ListingRun(console).run();
}
