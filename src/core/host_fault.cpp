// The failure number that every step gives the faults it does not map itself.
#include "core/host_fault.hpp"

namespace quorvalist {

std::uint8_t failureNumber(HostFault fault, std::uint8_t otherwise) {
  switch (fault) {
    case HostFault::sharingConflict:
    case HostFault::writeProtected:
      return 70;
    case HostFault::unknownUnit:
      return 68;
    case HostFault::writeFault:
      return 25;
    case HostFault::notReady:
      return 71;
    case HostFault::unknownMedium:
      return 72;
    case HostFault::deviceError:
      return 57;
    case HostFault::terminal:
      // A terminal is no file to write a list into: its bytes would act on
      // it.
      return 75;
    default:
      return otherwise;
  }
}

}  // namespace quorvalist
