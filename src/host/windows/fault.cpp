// The Win32 host's error numbers as the program's fault classes. They
// continue DOS's extended errors, so most map one to one.
#include "host/windows/windows_host.hpp"

namespace quorvalist::windows {

HostFault classify(DWORD error, HostCall operation) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return operation == HostCall::open ? HostFault::notFound : HostFault::pathNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return HostFault::pathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return HostFault::noHandle;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return HostFault::accessDenied;
    case ERROR_CANNOT_MAKE:
      return HostFault::noDirectoryEntry;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return HostFault::sharingConflict;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      // No room for a new file is a directory without a free entry, as on
      // POSIX (ENOSPC on creating): the same failure on every host.
      return operation == HostCall::create ? HostFault::noDirectoryEntry : HostFault::diskFull;
    case ERROR_WRITE_PROTECT:
      return HostFault::writeProtected;
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return HostFault::unknownUnit;
    case ERROR_NOT_READY:
      return HostFault::notReady;
    case ERROR_NOT_DOS_DISK:
      return HostFault::unknownMedium;
    case ERROR_WRITE_FAULT:
      return HostFault::writeFault;
    case ERROR_BAD_COMMAND:
    case ERROR_CRC:
    case ERROR_BAD_LENGTH:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_OUT_OF_PAPER:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return HostFault::deviceError;
    default:
      return HostFault::otherRefusal;
  }
}

Launch launchFailure(DWORD error) {
  // No fault class stands for the host's memory: a start alone can lack it.
  if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) return Launch::noMemory;
  return classify(error, HostCall::other) == HostFault::noHandle ? Launch::noHandle : Launch::refused;
}

}  // namespace quorvalist::windows
