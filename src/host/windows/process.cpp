// The Win32 host's start, the command line's tail, and the place the
// program was loaded at.
#include <windows.h>

#include <cstdint>
#include <string>

#include "host/windows/host_parts.hpp"
#include "host/windows/windows_host.hpp"

namespace quorvalist {

using namespace windows;

namespace {

// The host keeps the command line whole, as DOS does, so the tail is taken
// from it rather than from argv: what follows the program's name, the name
// quoted or ended by a blank.
std::string commandLineTail() {
  std::wstring_view line = GetCommandLineW();
  std::size_t at = 0;
  if (!line.empty() && line[0] == L'"') {
    const std::size_t close = line.find(L'"', 1);
    at = close == std::wstring_view::npos ? line.size() : close + 1;
  } else {
    at = line.find_first_of(L" \t");
    if (at == std::wstring_view::npos) at = line.size();
  }
  return narrow(line.substr(at));
}

}  // namespace

HostProcess::HostProcess() : tail_(commandLineTail()) {
  // A console program never sees an error box: the failure is answered
  // to the program, as a DOS program's own critical-error handler has it.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // The standard handles are not numbers that the host hands out again, as
  // POSIX's 0, 1 and 2 are: a closed one is null. But a parent may hand a
  // value that is no open handle here, and a file opened later could get
  // that very value; such a handle becomes the null device.
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE handle = GetStdHandle(which);
    DWORD flags = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetHandleInformation(handle, &flags)) {
      continue;
    }
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) SetStdHandle(which, null);
  }
}

HostProcess::~HostProcess() {
  if (trap_ != nullptr) RemoveVectoredExceptionHandler(trap_);
}

std::uint16_t HostProcess::codeSegment() {
  const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  return static_cast<std::uint16_t>(base >> 16);
}

std::string HostProcess::commandTail() { return tail_; }

}  // namespace quorvalist
