// The Win32 host's launch of a command: cmd.exe of the system directory by
// default, started on the program's own handles.
#include <windows.h>

#include <string>
#include <vector>
#include "host/host_system.hpp"
#include "host/windows/break_handler.hpp"
#include "host/windows/windows_host.hpp"

namespace quorvalist {

using namespace windows;

std::string HostSystem::defaultInterpreter() {
  // The host's own interpreter: cmd.exe of the system directory.
  wchar_t directory[MAX_PATH];
  const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "cmd.exe";
  return narrow(std::wstring_view(directory, length)) + "\\cmd.exe";
}

// The command always writes into the console window itself, which the
// screen reads back afterwards: `screen` is not needed here.
Launched HostSystem::runProgram(const std::string& path, const std::vector<std::string>& arguments,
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
