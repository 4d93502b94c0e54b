// The Win32 host's standard handles: claimed by a file of the board's,
// written to, and compared.
#include <windows.h>

#include <string>
#include "host/windows/host_parts.hpp"
#include "host/windows/windows_host.hpp"

namespace quorvalist {

using namespace windows;

namespace {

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

bool HostStreams::claimedBy(const std::wstring& name) {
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
  if (isOutput) outputClaimed_ = true;
  if (isError) errorClaimed_ = true;
  return isOutput || isError;
}

void HostStreams::writeOutput(std::string_view bytes) {
  if (!outputClaimed_) writeTo(standardOutput(), bytes);
}

void HostStreams::writeError(std::string_view bytes) {
  if (errorClaimed_) return;
  // The notes end their lines with LF alone; a Windows text line ends with CR LF.
  std::string lines;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) lines += '\r';
    lines += bytes[i];
  }
  writeTo(GetStdHandle(STD_ERROR_HANDLE), lines);
}

bool HostStreams::errorIsOutput() {
  HANDLE output = standardOutput();
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (output == error || sameObject(output, error)) return true;
  // The same file opened twice.
  FileIdentity first, second;
  return identify(output, first) && identify(error, second) && first == second;
}


}  // namespace quorvalist
