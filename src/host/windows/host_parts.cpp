// The Win32 host's parts as one bundle.
#include "host/windows/host_parts.hpp"

#include "host/windows/windows_host.hpp"

namespace quorvalist {

// DOS's system-version checks at the start have no counterpart here: every
// Windows has the file access modes they guard. Nor has DOS's break
// checking: Ctrl+C and Ctrl+Break keep their usual effect, and the cursor
// is shown again on them.
HostParts::HostParts(int, char**) : files(streams) {}

std::unique_ptr<ConsoleWindow> HostParts::openConsoleWindow() { return windows::openConsoleWindow(); }

}  // namespace quorvalist
