// The POSIX host's start, the place the program was loaded at, and its clock.
#include <dlfcn.h>

#include <cstdint>

#include "host/host_system.hpp"
#include "host/posix/posix_host.hpp"

namespace quorvalist {

HostSystem::HostSystem(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail_ += ' ';
    tail_ += argv[i];
  }
  posix::openStandardHandles();
  posix::setSignalHandlers();
}

std::uint16_t HostSystem::codeSegment() {
  // The page number of the executable's load address: like a DOS code
  // segment, it changes with where the host put the program.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&posix::classify), &info) == 0) return 0;
  auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  return static_cast<std::uint16_t>(base >> 12);
}



}  // namespace quorvalist
