// console_history.exe ROWS PROGRAM [ARGUMENT]: the console as a sysop's
// window with a history. Its buffer is made ROWS rows tall, 40 lines are
// written, then PROGRAM runs in it; afterwards every row of the buffer, from
// its top down to the cursor's row, goes to history.txt, one line each,
// blanks cut.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const SHORT rows = static_cast<SHORT>(std::wcstol(argv[1], nullptr, 10));
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console, &info)) return 3;
  if (!SetConsoleScreenBufferSize(console, COORD{info.dwSize.X, rows})) return 4;
  for (int line = 1; line <= 40; ++line) {
    const std::wstring text = L"earlier line " + std::to_wstring(line) + L"\r\n";
    DWORD written = 0;
    WriteConsoleW(console, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
  std::wstring command = L"\"" + std::wstring(argv[2]) + L"\"";
  for (int i = 3; i < argc; ++i) command += L" " + std::wstring(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return 5;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!GetConsoleScreenBufferInfo(console, &info)) return 6;
  FILE* out = _wfopen(L"history.txt", L"wb");
  if (out == nullptr) return 7;
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::wstring cells(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, cells.data(), info.dwSize.X, COORD{0, row}, &read);
    cells.erase(cells.find_last_not_of(L' ') + 1);
    std::string line;
    for (const wchar_t unit : cells) line += unit < 0x80 ? static_cast<char>(unit) : '?';
    std::fprintf(out, "%s\n", line.c_str());
  }
  std::fclose(out);
  return 0;
}
