// append_launcher.exe STREAM FILE PROGRAM: runs PROGRAM with FILE, opened for
// appending and shared for reading and writing, as its standard output
// (STREAM "1") or error ("2"); the other handles are this one's. Ends with
// PROGRAM's status, or above 1000 when it cannot.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 1001;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE file = CreateFileW(argv[2], FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inherited, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1002;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = argv[1] == std::wstring(L"1") ? file : GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = argv[1] == std::wstring(L"2") ? file : GetStdHandle(STD_ERROR_HANDLE);
  std::wstring command = L"\"" + std::wstring(argv[3]) + L"\"";
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return 1003;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1004;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(file);
  return static_cast<int>(status);
}
