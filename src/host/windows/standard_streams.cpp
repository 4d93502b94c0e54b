// The Win32 host's standard handles: written to and compared; the command
// line and the environment the program was given.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>
#include "host/host_system.hpp"
#include "host/windows/windows_host.hpp"

namespace quorvalist {

using namespace windows;

namespace {

void writeTo(HANDLE output, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD count = 0;
    if (!WriteFile(output, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &count,
                   nullptr) ||
        count == 0) {
      return;
    }
    done += count;
  }
}

// Two handles of one kernel object, as cmd.exe's "2>&1" makes them for a pipe
// or a file. Windows 10 tells it; an older Windows cannot, and says no.
bool sameObject(HANDLE first, HANDLE second) {
  using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
  static const Compare compare = [] {
    HMODULE module = GetModuleHandleW(L"kernelbase.dll");
    if (module == nullptr) module = GetModuleHandleW(L"kernel32.dll");
    return module == nullptr ? nullptr
                             : reinterpret_cast<Compare>(
                                   reinterpret_cast<void*>(GetProcAddress(module, "CompareObjectHandles")));
  }();
  return compare != nullptr && compare(first, second);
}

}  // namespace

void HostSystem::writeOutput(std::string_view bytes) { writeTo(standardOutput(), bytes); }

void HostSystem::writeError(std::string_view bytes) { writeTo(GetStdHandle(STD_ERROR_HANDLE), bytes); }

bool HostSystem::errorIsOutput() {
  HANDLE output = standardOutput();
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (output == error || sameObject(output, error)) return true;
  // The same file opened twice.
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  return GetFileType(output) == FILE_TYPE_DISK && GetFileInformationByHandle(output, &first) &&
         GetFileInformationByHandle(error, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

bool HostSystem::inputIsTerminal() { return isConsole(standardInput()); }

bool HostSystem::outputIsTerminal() { return isConsole(standardOutput()); }

std::string HostSystem::commandTail() { return tail_; }

const char* const* HostSystem::environment() {
  // Entry names are capitalised, as DOS's SET made them: the host's names
  // have no case of their own ("ComSpec" and "COMSPEC" are one variable).
  static std::vector<std::string> entries;
  static std::vector<const char*> pointers;
  entries.clear();
  pointers.clear();
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      std::string text = narrow(entry);
      // Entries such as "=C:=C:\board" begin with their "=".
      for (std::size_t i = 0; i < text.size() && (text[i] != '=' || i == 0); ++i) {
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 32);
      }
      entries.push_back(std::move(text));
    }
    FreeEnvironmentStringsW(block);
  }
  for (const std::string& entry : entries) pointers.push_back(entry.c_str());
  pointers.push_back(nullptr);
  return pointers.data();
}

}  // namespace quorvalist
