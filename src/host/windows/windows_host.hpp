// What the Win32 host's files share among themselves: the fault
// classification, UTF-8 and UTF-16, the handles as the Files' numbers, and
// the standard handles. Nothing outside src/host/windows includes it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/host_fault.hpp"
#include "host/console_window.hpp"
#include "host/files.hpp"
#include "host/launcher.hpp"

namespace quorvalist::windows {

// The one place where the host's error numbers become fault classes.
HostFault classify(DWORD error, HostCall call);
// Why a program could not be started, from the host's error number, as
// every other step counts it: no handle is "Too many files", no memory
// "Out of memory".
Launch launchFailure(DWORD error);

// Texts cross the host as UTF-8 and become UTF-16 only at its calls.
std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

// A kernel handle fits in 32 bits, sign-extended, by the host's own rule,
// so the Files' int handles are the handles themselves.
inline HANDLE handleOf(int handle) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle)); }
inline int numberOf(HANDLE handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }

inline HANDLE standardInput() { return GetStdHandle(STD_INPUT_HANDLE); }
inline HANDLE standardOutput() { return GetStdHandle(STD_OUTPUT_HANDLE); }
// True when `handle` is a console.
bool isConsole(HANDLE handle);

// What writeTo wrote: how many bytes the handle took, and whether it
// refused the rest (the error in `refusal`) or took none.
struct Written {
  std::size_t count = 0;
  bool refused = false;
  DWORD refusal = 0;
};
// Writes all of `bytes` unless the handle refuses or takes none.
Written writeTo(HANDLE handle, std::string_view bytes);

// True when the folder whose owner and access list `folder` holds lets
// someone other than `user` add names to it: its owner is neither the user,
// SYSTEM nor the Administrators (an owner may change the list), or it has
// no list, or the list allows anyone else to add a file or a folder, or to
// change the list or the owner. What the list denies is not counted, nor
// what it only hands down to what is made inside.
bool othersMayAddNames(PSECURITY_DESCRIPTOR folder, PSID user);

// The console window of the standard output, untouched until hold; its
// console answers nothing when the standard output is no console
// (HostParts::openConsoleWindow hands it out).
std::unique_ptr<ConsoleWindow> openConsoleWindow();

}  // namespace quorvalist::windows
