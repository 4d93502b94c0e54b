// quorvalist: lists the conferences of the board in the current directory.
#include "console/host_system.hpp"
#include "listing/listing_run.hpp"

int main() {
  quorvalist::HostSystem system;
  return quorvalist::ListingRun(system).run();
}
