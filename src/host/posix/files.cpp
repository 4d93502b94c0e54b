// The POSIX host's files: the board's folder and who may write it, the
// case-blind open, create, positioned reads, writes, cutting and closing.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/posix/descriptor.hpp"
#include "host/posix/fault.hpp"
#include "host/posix/frame_interrupts.hpp"
#include "host/posix/host_parts.hpp"
#include "host/posix/signal_handlers.hpp"

namespace quorvalist {

using posix::classify;

namespace {

// True when opening `name` may wait for another party: a FIFO for its other
// end, a device for its line.
bool mayWait(bool shared, const char* name) {
  struct stat entry {};
  if ((shared ? ::lstat(name, &entry) : ::stat(name, &entry)) != 0) return false;
  return S_ISFIFO(entry.st_mode) || S_ISCHR(entry.st_mode);
}

// The handle, or -1 with errno set. In a shared folder the name itself is
// never followed if it is a link. An open that may wait shows `watch`, where
// there is one, each frame's time while it waits.
int openHandle(bool shared, const char* name, int flags, StepWatch* watch) {
  if (shared) flags |= O_NOFOLLOW;
  // A terminal a board file turns out to be never becomes the program's
  // own.
  flags |= O_CLOEXEC | O_NOCTTY;
  const auto open = [&] { return ::open(name, flags, 0666); };
  if (watch == nullptr || !mayWait(shared, name)) return posix::uninterrupted(open);
  // Such an open cannot be polled, and O_NONBLOCK would change what it
  // does (a FIFO opened for writing waits for a reader): it is interrupted
  // each frame's time instead, and each time the run is shown as it stands,
  // a resize or a continuation painted over.
  posix::FrameInterrupts interrupts;
  for (;;) {
    const int handle = open();
    if (handle >= 0 || errno != EINTR) return handle;
    watch->beforeStep();
  }
}

// The fault of an open of `name` that failed with `error`. In a shared
// folder a symbolic link is refused as such (O_NOFOLLOW answers ELOOP on
// Linux, EMLINK or EFTYPE elsewhere), before a missing name would send the
// caller to another case or to creating it.
HostFault refusal(bool shared, const char* name, int error, HostCall operation) {
  struct stat entry {};
  if (shared && ::lstat(name, &entry) == 0 && S_ISLNK(entry.st_mode)) return HostFault::sharedFolderLink;
  return classify(error, operation);
}

FileResult claimed(FileResult opened, HostStreams& streams) {
  // A board file that the shell made the standard output or error is held
  // by it, as DOS's sharing would hold it: the run may neither write the
  // list into it nor its screen into the board's own file.
  if (opened.fault != HostFault::none || !streams.claimedBy(opened.handle)) return opened;
  ::close(opened.handle);
  return {-1, HostFault::sharingConflict};
}

FileResult openWith(bool shared, const char* name, int flags, HostCall operation, StepWatch* watch) {
  const int handle = openHandle(shared, name, flags, watch);
  if (handle < 0) return {-1, refusal(shared, name, errno, operation)};
  // What is written to a terminal acts on it: a board's bytes would set its
  // title or its clipboard. A printer on a serial line is printed to
  // through the print command.
  if ((flags & O_ACCMODE) == O_WRONLY && ::isatty(handle) == 1) {
    ::close(handle);
    return {-1, HostFault::terminal};
  }
  return {handle, HostFault::none};
}

#if defined(O_NOATIME)
constexpr int noAccessTime = O_NOATIME;
#else
constexpr int noAccessTime = 0;
#endif

// The board's file is only ever read, so a refusal of writing (permission,
// a read-only file system, an immutable file) moves on to reading alone;
// the access time is left alone where the host allows it, which it does
// only for the file's owner (EPERM otherwise). A file that cannot be read
// either gets the read-write open's answer.
FileResult openForReading(bool shared, const char* name, StepWatch* watch) {
  int readWriteError = 0;
  int tried = -1;
  // Reading alone, a fifo would wait for a writer at the open: the open
  // does not wait, and the reads do again.
  for (const int flags : {O_RDWR | noAccessTime, O_RDWR, O_RDONLY | O_NONBLOCK | noAccessTime,
                          O_RDONLY | O_NONBLOCK}) {
    if (flags == tried) continue;  // a host without O_NOATIME
    tried = flags;
    const int handle = openHandle(shared, name, flags, watch);
    if (handle >= 0) {
      if ((flags & O_NONBLOCK) != 0) ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
      return {handle, HostFault::none};
    }
    const int error = errno;
    if (flags == O_RDWR) readWriteError = error;
    if (error != EACCES && error != EROFS && error != EPERM) {
      return {-1, refusal(shared, name, error, HostCall::open)};
    }
  }
  return {-1, classify(readWriteError, HostCall::open)};
}

FileResult openAs(bool shared, const char* name, Access access, StepWatch* watch) {
  return access == Access::write ? openWith(shared, name, O_WRONLY, HostCall::open, watch)
                                 : openForReading(shared, name, watch);
}

bool sameLetters(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

// The entry of the current directory that is `name` in other letters'
// case, the first in byte order; empty when there is none.
std::string inOtherCase(const char* name) {
  std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir("."), ::closedir);
  if (!directory) return {};
  std::string first;
  while (const dirent* entry = ::readdir(directory.get())) {
    if (sameLetters(entry->d_name, name) && (first.empty() || first > entry->d_name)) {
      first = entry->d_name;
    }
  }
  return first;
}

// True when another program holds a lock that forbids reading `size` bytes
// at `offset`: a write lock over any of them, as a board running in a DOS
// emulator holds over a record it rewrites. The question takes no lock of
// its own. A file system without locks has none to hold.
bool lockedAgainstReading(int handle, std::int64_t offset, std::size_t size) {
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = static_cast<off_t>(offset);
  probe.l_len = static_cast<off_t>(size);
#if defined(F_OFD_GETLK)
  // Open-file-description locks and classic POSIX locks alike.
  constexpr int question = F_OFD_GETLK;
#else
  constexpr int question = F_GETLK;
#endif
  const int result = posix::uninterrupted([&] { return ::fcntl(handle, question, &probe); });
  return result == 0 && probe.l_type != F_UNLCK;
}

// A buffer for the answers of getpwuid_r and getgrgid_r, grown while they
// say it is too small; false when no entry was found.
template <typename Entry, typename Key, typename Lookup>
bool lookUp(Key key, Entry& entry, std::vector<char>& buffer, Lookup lookup) {
  buffer.resize(16384);
  for (;;) {
    Entry* found = nullptr;
    const int error = lookup(key, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return error == 0 && found != nullptr;
  }
}

// True when `group` is the user's own private group, as Debian makes one
// for each user: the user's primary group, named as the user, with no
// other member and no other account's primary group. A group-writable
// folder of it is writable by the user alone.
bool privateGroup(uid_t user, gid_t groupId) {
  passwd account{};
  std::vector<char> accountBuffer;
  if (!lookUp(user, account, accountBuffer, ::getpwuid_r) || account.pw_gid != groupId) return false;
  group entry{};
  std::vector<char> groupBuffer;
  if (!lookUp(groupId, entry, groupBuffer, ::getgrgid_r)) return false;
  if (std::strcmp(entry.gr_name, account.pw_name) != 0) return false;
  for (char** member = entry.gr_mem; *member != nullptr; ++member) {
    if (std::strcmp(*member, account.pw_name) != 0) return false;
  }
  bool alone = true;
  ::setpwent();
  while (const passwd* other = ::getpwent()) {
    if (other->pw_gid == groupId && other->pw_uid != user) alone = false;
  }
  ::endpwent();
  return alone;
}

// True when the folder carries an access control list beyond its mode:
// its group bits are then the list's mask, what its named users and groups
// may at most do, not its group's.
bool hasAccessList() {
#if defined(__linux__)
  return ::getxattr(".", "system.posix_acl_access", nullptr, 0) > 0;
#else
  // Elsewhere an access list does not show in the mode at all: it is not
  // looked at.
  return false;
#endif
}

// True when a user other than `user` may add names to the folder: it is
// neither the user's nor root's, or others may write it, or its group may
// and that is not the user's private group. A sticky folder counts too, as
// others still add their own names to it.
bool sharedFolder(const struct stat& folder, uid_t user) {
  if (folder.st_uid != user && folder.st_uid != 0) return true;
  if ((folder.st_mode & S_IWOTH) != 0) return true;
  if ((folder.st_mode & S_IWGRP) == 0) return false;
  return hasAccessList() || !privateGroup(user, folder.st_gid);
}

}  // namespace

bool HostFiles::folderShared() {
  if (!folderLooked_) {
    folderLooked_ = true;
    // The current directory is itself a handle that the kernel holds: a
    // rename of it, or of any folder above it, does not change what it is.
    // So the folder looked at here is the one every name is opened in, and
    // looking costs no handle of the run's. One that cannot be looked at
    // stays shared: no link is followed in it.
    struct stat status {};
    if (::stat(".", &status) == 0) folderShared_ = sharedFolder(status, ::geteuid());
  }
  return folderShared_;
}

FileResult HostFiles::openFile(const char* name, Access access) {
  const bool shared = folderShared();
  FileResult opened = openAs(shared, name, access, watch_);
  // A board copied from a DOS machine may hold "MCONF.DAT".
  if (opened.fault == HostFault::notFound && std::strchr(name, '/') == nullptr) {
    const std::string other = inOtherCase(name);
    if (!other.empty()) opened = openAs(shared, other.c_str(), access, watch_);
  }
  return claimed(opened, streams_);
}

FileResult HostFiles::createFile(const char* name) {
  // No O_TRUNC and no O_EXCL: a file that another program created between
  // our failed open and this call keeps its bytes and is simply opened.
  return claimed(openWith(folderShared(), name, O_WRONLY | O_CREAT, HostCall::create, watch_), streams_);
}

[[gnu::hot]] bool HostFiles::lockedAgainstReading(int handle, std::int64_t offset, std::size_t size) {
  // A length of 0 would ask about everything to the end of the file.
  return size > 0 && quorvalist::lockedAgainstReading(handle, offset, size);
}

CountResult HostFiles::readAt(int handle, std::int64_t offset, std::span<char> buffer) {
  if (buffer.empty()) return {0, HostFault::none};
  return finishReadAt(handle, offset, buffer, readPartAt(handle, offset, buffer));
}

[[gnu::hot]] std::ptrdiff_t HostFiles::readPartAt(int handle, std::int64_t offset, std::span<char> buffer) {
  return ::pread(handle, buffer.data(), buffer.size(), static_cast<off_t>(offset));
}

CountResult HostFiles::finishReadAt(int handle, std::int64_t offset, std::span<char> buffer, std::ptrdiff_t count) {
  // A network or FUSE file system may deliver fewer bytes than asked for
  // before the end of the file; only a read of none is the end.
  std::size_t done = 0;
  for (;;) {
    if (count < 0) {
      if (errno != EINTR) return {done, classify(errno, HostCall::read)};
    } else if (count == 0) {
      break;
    } else {
      done += static_cast<std::size_t>(count);
    }
    if (done == buffer.size()) break;
    count = ::pread(handle, buffer.data() + done, buffer.size() - done,
                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
  }
  return {done, HostFault::none};
}

CountResult HostFiles::write(int handle, std::span<const char> bytes) {
  // A regular file takes a partial count only when it is full or a signal
  // came between; asking again for the rest tells the two apart, and the
  // disk-full answer then comes as ENOSPC, EFBIG or a zero count.
  int refusal = 0;
  const std::size_t done = posix::writeTo(handle, {bytes.data(), bytes.size()}, &refusal);
  return {done, refusal != 0 ? classify(refusal, HostCall::write) : HostFault::none};
}

bool HostFiles::writableWithin(int handle, int milliseconds) {
  if (handle == diskFileHandle_) return true;
  struct stat status {};
  if (::fstat(handle, &status) != 0) return true;
  if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
    diskFileHandle_ = handle;
    return true;
  }
  pollfd wait{handle, POLLOUT, 0};
  const int ready = ::poll(&wait, 1, milliseconds);
  // An error or a hang-up is for the write to tell.
  return ready > 0 || (ready < 0 && errno != EINTR);
}

HostFault HostFiles::truncate(int handle) {
  struct stat status {};
  if (::fstat(handle, &status) == 0 && !S_ISREG(status.st_mode)) return HostFault::none;
  const int result = posix::uninterrupted([&] { return ::ftruncate(handle, 0); });
  return result < 0 ? classify(errno, HostCall::write) : HostFault::none;
}

HostFault HostFiles::closeFile(int handle) {
  if (handle == diskFileHandle_) diskFileHandle_ = -1;
  // POSIX frees the handle whatever close answers, EINTR included, so it is
  // never retried.
  return ::close(handle) < 0 ? classify(errno, HostCall::other) : HostFault::none;
}

bool HostFiles::sameFile(int handle, int other) { return posix::sameFile(handle, other); }

}  // namespace quorvalist
