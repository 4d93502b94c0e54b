// The POSIX host's errno values as the program's fault classes.
#include <cerrno>

#include "host/posix/fault.hpp"

namespace quorvalist::posix {

// Turns the errno of a failed call into a fault class through one switch that keeps no state. The
// operation matters only for a missing name, a full disk or quota, and an I/O error. Any value not
// listed, 0 included, comes out as otherRefusal, so callers ask only after a failure.
HostFault classify(int error, HostCall operation) {
  switch (error) {
    case ENOENT:
      // Opening without creating: the name itself is absent. Creating: only
      // a missing directory can answer ENOENT.
      if (operation == HostCall::open) return HostFault::notFound;
      return HostFault::pathNotFound;
    case ENOTDIR:
      return HostFault::pathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case ESPIPE:
      return HostFault::accessDenied;
    case EMFILE:
    case ENFILE:
      return HostFault::noHandle;
    case ENOSPC:
#if defined(EDQUOT)
    case EDQUOT:
#endif
      // A create that finds no room gets noDirectoryEntry; a failed write or truncate, both passed
      // as HostCall::write, gets diskFull.
      return operation == HostCall::create ? HostFault::noDirectoryEntry : HostFault::diskFull;
    case EFBIG:
      return HostFault::diskFull;
    case EAGAIN:
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EAGAIN
    // Where both names share one value, a second label would be a duplicate case and not compile.
    case EWOULDBLOCK:
#endif
    case EBUSY:
    case ETXTBSY:
      return HostFault::sharingConflict;
    case EROFS:
      return HostFault::writeProtected;
    case ENXIO:
    case ENODEV:
      return HostFault::unknownUnit;
    case EIO:
      // EIO from truncate is thus a writeFault, from a read or close a deviceError.
      return operation == HostCall::write ? HostFault::writeFault : HostFault::deviceError;
#if defined(ENOMEDIUM)
    case ENOMEDIUM:
      return HostFault::notReady;
#endif
#if defined(EMEDIUMTYPE)
    case EMEDIUMTYPE:
      return HostFault::unknownMedium;
#endif
    default:
      return HostFault::otherRefusal;
  }
}

}  // namespace quorvalist::posix
