// The Win32 host's launch of a command: cmd.exe of the system directory by
// default, started on the program's own handles, with the environment the
// program was given.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>
#include "host/windows/break_handler.hpp"
#include "host/windows/host_parts.hpp"
#include "host/windows/windows_host.hpp"

namespace quorvalist {

using namespace windows;

const char* const* HostLauncher::environment() {
  // Entry names are capitalised, as DOS's SET made them: the host's names
  // have no case of their own ("ComSpec" and "COMSPEC" are one variable).
  entries_.clear();
  pointers_.clear();
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      std::string text = narrow(entry);
      // Entries such as "=C:=C:\board" begin with their "=".
      for (std::size_t i = 0; i < text.size() && (text[i] != '=' || i == 0); ++i) {
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 32);
      }
      entries_.push_back(std::move(text));
    }
    FreeEnvironmentStringsW(block);
  }
  for (const std::string& entry : entries_) pointers_.push_back(entry.c_str());
  pointers_.push_back(nullptr);
  return pointers_.data();
}

std::string HostLauncher::defaultInterpreter() {
  // The host's own interpreter: cmd.exe of the system directory.
  wchar_t directory[MAX_PATH];
  const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "cmd.exe";
  return narrow(std::wstring_view(directory, length)) + "\\cmd.exe";
}

// The command always writes into the console window itself, which the
// screen reads back afterwards: `screen` is not needed here.
Launched HostLauncher::runProgram(const std::string& path, const std::vector<std::string>& arguments,
                                  WaitingScreen*) {
  // The program is named apart from its command line, so nothing in the
  // line can change which program runs; the line is what cmd.exe expects:
  // the quoted path, then the arguments as they stand.
  const std::wstring program = wide(path);
  if (program.find(L'"') != std::wstring::npos) return Launch::refused;
  std::wstring line = L"\"" + program + L"\"";
  for (const std::string& argument : arguments) line += L" " + wide(argument);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = standardInput();
  startup.hStdOutput = standardOutput();
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // While the command runs, the break keys are the command's alone.
  breakState.commandRuns.store(true, std::memory_order_release);
  setBreakHandler();
  // Handles are inherited so that the command writes where we write; the
  // files of the run are closed by now and were never inheritable.
  const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  const DWORD error = started ? ERROR_SUCCESS : GetLastError();
  Launched ended;
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) ended.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  clearBreakHandler();
  breakState.commandRuns.store(false, std::memory_order_release);
  if (started) return ended;
  return launchFailure(error);
}

}  // namespace quorvalist
