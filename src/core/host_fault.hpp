// The host's error answers as the program's fault classes, and the failure
// number every step gives some of them.
#pragma once

#include <cstdint>

namespace quorvalist {

// The host's error answers, classified once (by the host's classify). Each
// unit maps a class onto its own failure number.
//
//   host error (POSIX)                        class
//   ENOENT on opening an existing name        notFound
//   ENOENT on creating, ENOTDIR               pathNotFound (a directory is missing)
//   EACCES EPERM EISDIR ELOOP ENAMETOOLONG    accessDenied
//   ESPIPE                                    accessDenied
//   EMFILE ENFILE                             noHandle
//   ENOSPC EDQUOT on creating                 noDirectoryEntry
//   ENOSPC EDQUOT EFBIG on writing            diskFull (and a short write count)
//   EAGAIN EWOULDBLOCK EBUSY ETXTBSY          sharingConflict
//   EROFS                                     writeProtected
//   ENXIO ENODEV                              unknownUnit
//   EIO while writing                         writeFault
//   EIO otherwise                             deviceError
//   ENOMEDIUM                                 notReady
//   EMEDIUMTYPE                               unknownMedium
//   anything else                             otherRefusal
//
// sharedFolderLink and terminal answer no host error: the host's files give
// them for a link that they refuse to open or create through, and for a
// terminal that a name opened for writing turned out to be (Files).
enum class HostFault : std::uint8_t {
  none,
  notFound,
  pathNotFound,
  accessDenied,
  noHandle,
  noDirectoryEntry,
  sharingConflict,
  diskFull,
  writeProtected,
  unknownUnit,
  writeFault,
  notReady,
  unknownMedium,
  deviceError,
  otherRefusal,
  sharedFolderLink,
  terminal,
};

// The kind of host call a fault answered: after another call the same host
// error can be another class (a missing name on opening, a missing directory
// on creating). Each host's classify takes it.
enum class HostCall : std::uint8_t { open, create, read, write, other };

// The failure number of `fault` for a file step: the number that every step
// gives it (a sharing conflict, a write-protected disk, the hardware kinds
// and a terminal in a file's place), else `otherwise`, the step's own
// number for it.
std::uint8_t failureNumber(HostFault fault, std::uint8_t otherwise);

}  // namespace quorvalist
