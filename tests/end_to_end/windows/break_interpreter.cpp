// break_interpreter.exe PROGRAM [ARGUMENT...]: runs PROGRAM in this console
// with COMSPEC naming this file, and ends with its status; a Ctrl+C does not
// end the launcher itself.
// break_interpreter.exe /C ...: the command interpreter so named. It says
// "ready", then reads the console until a Ctrl+C reaches it; it says
// "broken" and ends with status 0.
#include <windows.h>

#include <string>

namespace {

void say(const wchar_t* text) {
  DWORD written = 0;
  WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), text, lstrlenW(text), &written, nullptr);
}

BOOL WINAPI onBreak(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;
  say(L"broken\r\n");
  ExitProcess(0);
}

// The launcher's handler: a handler, not the ignoring flag, which PROGRAM
// would inherit.
BOOL WINAPI keepLauncher(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

int interpret() {
  SetConsoleCtrlHandler(onBreak, TRUE);
  say(L"ready\r\n");
  // Reading keeps the console taking the terminal's keys.
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!ReadConsoleInputW(input, &record, 1, &count)) return 3;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && lstrcmpiW(argv[1], L"/C") == 0) return interpret();
  if (argc < 2) return 2;
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || !SetEnvironmentVariableW(L"COMSPEC", self)) return 4;
  SetConsoleCtrlHandler(keepLauncher, TRUE);
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
  for (int i = 2; i < argc; ++i) command += L" " + std::wstring(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return 5;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 6;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
