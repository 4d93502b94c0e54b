// quorvalist: lists the conferences of the board in the current directory.
#include "console/console.hpp"
#include "console/host_system.hpp"
#include "listing/listing_run.hpp"

int main() {
  quorvalist::HostSystem system;
  quorvalist::Console console(system);
  return quorvalist::ListingRun(console).run();
}
