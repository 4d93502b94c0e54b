// Descriptors as the POSIX host holds and compares them: the owner of one,
// a call made again while a signal interrupts it, which file or terminal
// two of them are, and a deadline for a wait on them.
#pragma once

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace quorvalist::posix {

// The owner of one descriptor: closed when it goes, on every path.
class Descriptor {
 public:
  explicit Descriptor(int handle = -1) : handle_(handle) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return handle_; }
  void reset(int handle = -1) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = handle;
  }

 private:
  int handle_;
};

// `call()` again while a signal interrupts it (a negative answer with
// EINTR); its last answer. Safe in a signal handler when `call` is.
template <typename Call>
auto uninterrupted(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

// True when both are the same file: the same device and inode.
inline bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when both handles are open on the same file.
bool sameFile(int handle, int other);

// True when both handles are the same terminal device.
bool sameTerminal(int a, int b);

// The monotonic clock.
inline long long monotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A point `milliseconds` from now on the monotonic clock; never with a
// negative time.
class Deadline {
 public:
  explicit Deadline(long long milliseconds) : until_(milliseconds >= 0 ? monotonicMilliseconds() + milliseconds : -1) {}
  // What is left of the time, 0 once it has passed; -1 (forever) for never.
  int left() const {
    if (until_ < 0) return -1;
    const long long left = until_ - monotonicMilliseconds();
    return left > 0 ? static_cast<int>(left) : 0;
  }
  bool passed() const { return left() == 0; }

 private:
  long long until_;
};

}  // namespace quorvalist::posix
