// The POSIX host's start, and the place the program was loaded at.
#include <dlfcn.h>
#include <signal.h>

#include <cstdint>

#include "host/posix/parts.hpp"
#include "host/posix/posix_host.hpp"

namespace quorvalist {

HostProcess::HostProcess(int argc, char** argv)
    : alternateStack_(std::make_unique<char[]>(posix::alternateStackSize)) {
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail_ += ' ';
    tail_ += argv[i];
  }
  posix::openStandardHandles();
  posix::setSignalHandlers({{alternateStack_.get(), posix::alternateStackSize}});
}

HostProcess::~HostProcess() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || current.ss_sp != alternateStack_.get()) return;
  stack_t none{};
  none.ss_flags = SS_DISABLE;
  ::sigaltstack(&none, nullptr);
}

std::uint16_t HostProcess::codeSegment() {
  // The page number of the executable's load address: like a DOS code
  // segment, it changes with where the host put the program.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&posix::classify), &info) == 0) return 0;
  auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  return static_cast<std::uint16_t>(base >> 12);
}

std::string HostProcess::commandTail() { return tail_; }

}  // namespace quorvalist
