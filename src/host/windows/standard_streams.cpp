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

// The standard handles that are a file of the board's: their writes are dropped.
bool outputRefused = false;
bool errorRefused = false;

// A disk file's identity: its volume's serial number and its index there.
struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  bool operator==(const FileIdentity&) const = default;
};

bool identify(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information)) {
    return false;
  }
  identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
  return true;
}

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

namespace windows {

bool claimedByStandardHandle(const std::wstring& name) {
  // Asking for the attributes alone conflicts with no sharing: the file is
  // looked at even when cmd.exe holds it against writing.
  HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FileIdentity board, output, error;
  const bool known = identify(file, board);
  CloseHandle(file);
  if (!known) return false;
  const bool isOutput = identify(standardOutput(), output) && output == board;
  const bool isError = identify(GetStdHandle(STD_ERROR_HANDLE), error) && error == board;
  if (isOutput) outputRefused = true;
  if (isError) errorRefused = true;
  return isOutput || isError;
}

}  // namespace windows

void HostSystem::writeOutput(std::string_view bytes) {
  if (!outputRefused) writeTo(standardOutput(), bytes);
}

void HostSystem::writeError(std::string_view bytes) {
  if (errorRefused) return;
  // The notes end their lines with LF alone; a Windows text line ends with CR LF.
  std::string lines;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) lines += '\r';
    lines += bytes[i];
  }
  writeTo(GetStdHandle(STD_ERROR_HANDLE), lines);
}

bool HostSystem::errorIsOutput() {
  HANDLE output = standardOutput();
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (output == error || sameObject(output, error)) return true;
  // The same file opened twice.
  FileIdentity first, second;
  return identify(output, first) && identify(error, second) && first == second;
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
