// The Win32 host behind the System interface. Texts cross it as UTF-8 and
// become UTF-16 only at the host's calls.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host/host_system.hpp"
#include "host/arithmetic_trap.hpp"

namespace quorvalist {

namespace {

enum class Operation : std::uint8_t { open, create, read, write, other };

// The one place where the host's error numbers become fault classes. They
// continue DOS's extended errors, so most map one to one.
HostFault classify(DWORD error, Operation operation) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return operation == Operation::open ? HostFault::notFound : HostFault::pathNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return HostFault::pathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return HostFault::noHandle;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return HostFault::accessDenied;
    case ERROR_CANNOT_MAKE:
      return HostFault::noDirectoryEntry;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return HostFault::sharingConflict;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return HostFault::diskFull;
    case ERROR_WRITE_PROTECT:
      return HostFault::writeProtected;
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return HostFault::unknownUnit;
    case ERROR_NOT_READY:
      return HostFault::notReady;
    case ERROR_NOT_DOS_DISK:
      return HostFault::unknownMedium;
    case ERROR_WRITE_FAULT:
      return HostFault::writeFault;
    case ERROR_BAD_COMMAND:
    case ERROR_CRC:
    case ERROR_BAD_LENGTH:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_OUT_OF_PAPER:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return HostFault::deviceError;
    default:
      return HostFault::otherRefusal;
  }
}

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

// A kernel handle fits in 32 bits, sign-extended, by the host's own rule,
// so the System's int handles are the handles themselves.
HANDLE handleOf(int handle) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle)); }
int numberOf(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

HANDLE standardInput() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE standardOutput() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

FileResult openWith(const char* name, DWORD access, DWORD disposition, Operation operation) {
  // The default sharing: others may read and write while we hold the file.
  HANDLE handle = CreateFileW(wide(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {-1, classify(GetLastError(), operation)};
  return {numberOf(handle), HostFault::none};
}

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

// A trap does not unwind by itself here. The exception handler resumes the
// thread at quorvalistTrapTrampoline with the trapping instruction's address
// (plus one, so that the unwinder finds the handler covering the instruction
// itself) in r11, a scratch register that no unwinding restores. The
// trampoline pushes it as the return address of a call from that
// instruction, then a frame of its own that the unwinder can undo whatever
// the stack's alignment was at the trap, and calls quorvalistRaiseTrap,
// which throws. The handler itself leaves the stack alone: the host's
// exception frame lies just below the trapping code's.
extern "C" void quorvalistTrapTrampoline();
extern "C" [[noreturn, gnu::used]] void quorvalistRaiseTrap() {
  throw ArithmeticTrap{ArithmeticTrap::Kind::division};
}
asm(".text\n"
    ".globl quorvalistTrapTrampoline\n"
    "quorvalistTrapTrampoline:\n"
    "  pushq %r11\n"
    ".def quorvalistTrapFrame; .scl 3; .type 32; .endef\n"
    ".seh_proc quorvalistTrapFrame\n"
    "quorvalistTrapFrame:\n"
    "  pushq %rbp\n"
    "  .seh_pushreg %rbp\n"
    "  movq %rsp, %rbp\n"
    "  .seh_setframe %rbp, 0\n"
    "  .seh_endprologue\n"
    "  andq $-16, %rsp\n"
    "  subq $32, %rsp\n"
    "  call quorvalistRaiseTrap\n"
    "  int3\n"
    ".seh_endproc\n");

namespace {

LONG CALLBACK arithmeticTrap(EXCEPTION_POINTERS* exception) {
  // The host calls a quotient too large for its register an overflow; the
  // PC raised its divide trap for both, so both are division by zero.
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  if (code != EXCEPTION_INT_DIVIDE_BY_ZERO && code != EXCEPTION_INT_OVERFLOW) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  CONTEXT& context = *exception->ContextRecord;
#if defined(__x86_64__)
  context.R11 = context.Rip + 1;
  context.Rip = reinterpret_cast<DWORD64>(&quorvalistTrapTrampoline);
#else
#error "arithmeticTrap knows the x86-64 context only"
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

// While the command runs, the break keys are the command's alone.
BOOL WINAPI ignoreBreak(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

bool isModifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

}  // namespace

HostSystem::HostSystem(int, char**) : tail_(commandLineTail()) {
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

FileResult HostSystem::openFile(const char* name, Access access) {
  const DWORD rights = access == Access::write ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
  return openWith(name, rights, OPEN_EXISTING, Operation::open);
}

FileResult HostSystem::createFile(const char* name) {
  // OPEN_ALWAYS, not CREATE_ALWAYS: a file that another program created
  // between our failed open and this call keeps its bytes.
  return openWith(name, GENERIC_WRITE, OPEN_ALWAYS, Operation::create);
}

CountResult HostSystem::readAt(int handle, std::int64_t offset, std::span<char> buffer) {
  // A network share may deliver fewer bytes than asked for before the end
  // of the file; only a read of none is the end.
  std::size_t done = 0;
  while (done < buffer.size()) {
    const auto at64 = static_cast<std::uint64_t>(offset) + done;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(at64);
    at.OffsetHigh = static_cast<DWORD>(at64 >> 32);
    DWORD count = 0;
    if (!ReadFile(handleOf(handle), buffer.data() + done, static_cast<DWORD>(buffer.size() - done),
                  &count, &at)) {
      const DWORD error = GetLastError();
      // Reading at or past the end is no fault, just no bytes.
      if (error == ERROR_HANDLE_EOF) break;
      return {done, classify(error, Operation::read)};
    }
    if (count == 0) break;
    done += count;
  }
  return {done, HostFault::none};
}

CountResult HostSystem::write(int handle, std::span<const char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD count = 0;
    if (!WriteFile(handleOf(handle), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                   &count, nullptr)) {
      return {done + count, classify(GetLastError(), Operation::write)};
    }
    if (count == 0) break;
    done += count;
  }
  return {done, HostFault::none};
}

HostFault HostSystem::truncate(int handle) {
  // A device (NUL, a printer port) or a pipe has no length to cut.
  if (GetFileType(handleOf(handle)) != FILE_TYPE_DISK) return HostFault::none;
  // The end of the file is set at the file pointer, so it goes to 0 first.
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(handleOf(handle), start, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(handleOf(handle))) {
    return classify(GetLastError(), Operation::write);
  }
  return HostFault::none;
}

HostFault HostSystem::closeFile(int handle) {
  return CloseHandle(handleOf(handle)) ? HostFault::none
                                       : classify(GetLastError(), Operation::other);
}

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

}  // namespace

void HostSystem::writeOutput(std::string_view bytes) { writeTo(standardOutput(), bytes); }

void HostSystem::writeError(std::string_view bytes) { writeTo(GetStdHandle(STD_ERROR_HANDLE), bytes); }

bool HostSystem::errorIsOutput() {
  HANDLE output = standardOutput();
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (output == error) return true;
  // The same file opened twice, as "> log 2>&1" hands it.
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  return GetFileType(output) == FILE_TYPE_DISK && GetFileInformationByHandle(output, &first) &&
         GetFileInformationByHandle(error, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

std::uint16_t HostSystem::codeSegment() {
  // The program's load address in 64 KiB units, the host's placement grain:
  // like a DOS code segment, it changes with where the host put the program.
  const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  return static_cast<std::uint16_t>(base >> 16);
}

bool HostSystem::inputIsTerminal() { return isConsole(standardInput()); }

bool HostSystem::outputIsTerminal() { return isConsole(standardOutput()); }

TerminalSize HostSystem::terminalSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(standardOutput(), &info)) return {};
  return {info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1};
}

// Keys typed while we draw never reach the console's screen: only a line
// read with echo would show them. (Wine's console on a terminal leaves the
// terminal's own echo on until it reads, which no console mode changes.)
// Nor has the console modes or sequences to give back on a signal, or a
// stop and continuation (job control has no counterpart here); the console
// window is given back by its own screen.
void HostSystem::takeTerminal(std::string_view, std::string_view) {}
void HostSystem::giveTerminal() {}
// The console window keeps its cells whatever happens to it.
bool HostSystem::terminalDisturbed() { return false; }

void HostSystem::awaitKey(int milliseconds, WaitingScreen&) {
  Sleep(static_cast<DWORD>(milliseconds));
  HANDLE input = standardInput();
  FlushConsoleInputBuffer(input);
  // One key pressed: a key-down event of a key that types something, as the
  // PC's keyboard buffer takes it; Shift, Ctrl and Alt alone are no key.
  for (;;) {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!ReadConsoleInputW(input, &record, 1, &count)) return;
    if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !isModifier(record.Event.KeyEvent.wVirtualKeyCode)) {
      break;
    }
  }
  // Its release, and what else that key typed, go too.
  Sleep(static_cast<DWORD>(keyTailMilliseconds));
  FlushConsoleInputBuffer(input);
}

void HostSystem::trapArithmetic() { AddVectoredExceptionHandler(1, arithmeticTrap); }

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

std::string HostSystem::defaultInterpreter() {
  // The host's own interpreter: cmd.exe of the system directory.
  wchar_t directory[MAX_PATH];
  const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "cmd.exe";
  return narrow(std::wstring_view(directory, length)) + "\\cmd.exe";
}

// The command always writes into the console window itself, which the
// screen reads back afterwards: `screen` is not needed here.
Launch HostSystem::runProgram(const std::string& path, const std::vector<std::string>& arguments,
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
  SetConsoleCtrlHandler(ignoreBreak, TRUE);
  // Handles are inherited so that the command writes where we write; the
  // files of the run are closed by now and were never inheritable.
  const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  const DWORD error = started ? ERROR_SUCCESS : GetLastError();
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  SetConsoleCtrlHandler(ignoreBreak, FALSE);
  if (started) return Launch::ended;
  return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? Launch::noMemory
                                                                         : Launch::refused;
}

std::int64_t HostSystem::milliseconds() { return static_cast<std::int64_t>(GetTickCount64()); }

}  // namespace quorvalist
