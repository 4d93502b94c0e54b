#include "console/host_system.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace quorvalist {

namespace {

enum class Operation : std::uint8_t { open, create, read, write, other };

// The one place where host errors become fault classes (see system.hpp).
HostFault classify(int error, Operation operation) {
  switch (error) {
    case ENOENT:
      // Opening without creating: the name itself is absent. Creating: only
      // a missing directory can answer ENOENT.
      if (operation == Operation::open) return HostFault::notFound;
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
      return operation == Operation::create ? HostFault::noDirectoryEntry : HostFault::diskFull;
    case EFBIG:
      return HostFault::diskFull;
    case EAGAIN:
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EAGAIN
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
      return operation == Operation::write ? HostFault::writeFault : HostFault::deviceError;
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

FileResult openWith(const char* name, int flags, Operation operation) {
  int handle;
  do {
    handle = ::open(name, flags | O_CLOEXEC, 0666);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return {-1, classify(errno, operation)};
  return {handle, HostFault::none};
}

}  // namespace

FileResult HostSystem::openFile(const char* name, Access access) {
  int flags = O_RDONLY;
  if (access == Access::write) flags = O_WRONLY;
  if (access == Access::readWrite) flags = O_RDWR;
  return openWith(name, flags, Operation::open);
}

FileResult HostSystem::createFile(const char* name) {
  // No O_TRUNC and no O_EXCL: a file that another program created between
  // our failed open and this call keeps its bytes and is simply opened.
  return openWith(name, O_WRONLY | O_CREAT, Operation::create);
}

CountResult HostSystem::readAt(int handle, std::int64_t offset, std::span<char> buffer) {
  ssize_t count;
  do {
    count = ::pread(handle, buffer.data(), buffer.size(), static_cast<off_t>(offset));
  } while (count < 0 && errno == EINTR);
  if (count < 0) return {0, classify(errno, Operation::read)};
  return {static_cast<std::size_t>(count), HostFault::none};
}

CountResult HostSystem::write(int handle, std::span<const char> bytes) {
  // A regular file takes a partial count only when it is full or a signal
  // came between; asking again for the rest tells the two apart, and the
  // disk-full answer then comes as ENOSPC or as a zero count.
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = ::write(handle, bytes.data() + done, bytes.size() - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return {done, classify(errno, Operation::write)};
    }
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return {done, HostFault::none};
}

HostFault HostSystem::truncate(int handle) {
  int result;
  do {
    result = ::ftruncate(handle, 0);
  } while (result < 0 && errno == EINTR);
  return result < 0 ? classify(errno, Operation::write) : HostFault::none;
}

HostFault HostSystem::closeFile(int handle) {
  // POSIX frees the handle whatever close answers, EINTR included, so it is
  // never retried.
  return ::close(handle) < 0 ? classify(errno, Operation::other) : HostFault::none;
}

void HostSystem::writeOutput(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    done += static_cast<std::size_t>(count);
  }
}

std::uint16_t HostSystem::codeSegment() {
  // The page number of the executable's load address: like a DOS code
  // segment, it changes with where the host put the program.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&classify), &info) == 0) return 0;
  auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  return static_cast<std::uint16_t>(base >> 12);
}

}  // namespace quorvalist
