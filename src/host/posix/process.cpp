// The POSIX host's start, and the place the program was loaded at.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "host/posix/host_parts.hpp"
#include "host/posix/signals.hpp"

namespace quorvalist {

namespace {

// The standard handles that the program was started without get the null
// device, so that a file the run opens never becomes one of them: the
// screen's text would go into the board's own file.
void openStandardHandles() {
  for (int handle = 0; handle <= 2; ++handle) {
    if (::fcntl(handle, F_GETFD) >= 0 || errno != EBADF) continue;
    int placeholder = ::open("/dev/null", O_RDWR);
    // Without a null device any handle will hold the place; what is written
    // to it is lost, as a failed write to the standard output is.
    if (placeholder < 0) placeholder = ::open("/", O_RDONLY);
    if (placeholder >= 0 && placeholder != handle) {
      ::dup2(placeholder, handle);
      ::close(placeholder);
    }
  }
}

}  // namespace

HostProcess::HostProcess(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail_ += ' ';
    tail_ += argv[i];
  }
  openStandardHandles();
  posix::setSignalHandlers({});
}

std::uint16_t HostProcess::codeSegment() {
  // The address of a function of the program's own lies in the executable.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&openStandardHandles), &info) == 0) return 0;
  auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  return static_cast<std::uint16_t>(base >> 12);
}

std::string HostProcess::commandTail() { return tail_; }

}  // namespace quorvalist
