"""xp_imports.py PROGRAM.exe: checks that the program imports nothing that
Windows XP lacks. Every function in its import table must be one that XP's
KERNEL32.DLL, ADVAPI32.DLL or msvcrt.DLL exports (the lists below); no other
DLL may be named. Wine provides later functions whatever Windows version it reports,
so a program that runs under Wine may still fail to load on XP: this check
is what shows that it loads there.

Where the lists come from: Microsoft's documentation of each function
("Minimum supported client: Windows 2000 Professional" or "Windows XP") for
KERNEL32 and ADVAPI32, and the exports of msvcrt.dll 7.0 as Windows XP shipped it (the
C runtime functions that Microsoft documents as present since Visual C++ 6
or 7.0, before the _s functions and the _get/_set accessors of Vista's
msvcrt). They hold the functions that a mingw-w64 program and its statically
linked runtime may import, not each DLL's every export: a new import outside
them fails here until someone has checked it against XP and added it."""
import re
import subprocess
import sys

# KERNEL32.DLL of Windows XP (32-bit, SP3), from its functions' documented
# minimum client.
XP_KERNEL32 = set("""
AddVectoredExceptionHandler AreFileApisANSI CloseHandle CompareStringW CreateDirectoryW CreateEventA
CreateEventW CreateFileA CreateFileW CreateMutexW CreatePipe CreateProcessA CreateProcessW CreateSemaphoreA
CreateSemaphoreW CreateThread DeleteCriticalSection DeleteFileW DeviceIoControl DuplicateHandle
EnterCriticalSection
ExitProcess ExitThread FindClose FindFirstFileW FindNextFileW FlushConsoleInputBuffer FlushFileBuffers
FormatMessageA FormatMessageW FreeEnvironmentStringsA FreeEnvironmentStringsW FreeLibrary GetACP
GetCPInfo GetCommandLineA GetCommandLineW GetConsoleCP GetConsoleCursorInfo GetConsoleMode
GetConsoleOutputCP GetConsoleScreenBufferInfo GetCurrentDirectoryW GetCurrentProcess GetCurrentProcessId
GetCurrentThread GetCurrentThreadId GetProcessAffinityMask GetThreadContext GetThreadPriority OpenProcess
RemoveVectoredExceptionHandler SetProcessAffinityMask SetThreadContext SetThreadPriority SuspendThread GetEnvironmentStrings GetEnvironmentStringsW GetEnvironmentVariableA
GetEnvironmentVariableW GetExitCodeProcess GetExitCodeThread GetFileAttributesW GetFileInformationByHandle
GetFileSize GetFileSizeEx GetFileType GetFullPathNameW GetHandleInformation GetLastError GetLocaleInfoA
GetLocaleInfoW GetModuleFileNameA GetModuleFileNameW GetModuleHandleA GetModuleHandleExW GetModuleHandleW
GetNumberOfConsoleInputEvents GetOEMCP GetProcAddress GetProcessHeap GetStartupInfoA GetStartupInfoW
GetStdHandle GetStringTypeW GetSystemDirectoryA GetSystemDirectoryW GetSystemInfo GetSystemTimeAsFileTime
GetThreadLocale GetTickCount GetTimeZoneInformation GetVersion GetVersionExA GetVersionExW
GetWindowsDirectoryW HeapAlloc HeapFree HeapReAlloc HeapSize InitializeCriticalSection
InitializeCriticalSectionAndSpinCount InterlockedCompareExchange InterlockedDecrement InterlockedExchange
InterlockedIncrement IsBadReadPtr IsDBCSLeadByte IsDBCSLeadByteEx IsDebuggerPresent IsProcessorFeaturePresent
LCMapStringW LeaveCriticalSection LoadLibraryA LoadLibraryExW LoadLibraryW LocalFree MultiByteToWideChar
OutputDebugStringA PeekConsoleInputW QueryPerformanceCounter QueryPerformanceFrequency RaiseException
ReadConsoleInputW ReadConsoleOutputW ReadConsoleW ReadFile ReleaseMutex ReleaseSemaphore ResetEvent
ResumeThread RtlCaptureContext RtlLookupFunctionEntry RtlUnwind RtlVirtualUnwind ScrollConsoleScreenBufferW
SetConsoleCtrlHandler SetConsoleCursorInfo SetConsoleCursorPosition SetConsoleMode SetConsoleTextAttribute
SetConsoleWindowInfo SetEndOfFile SetEnvironmentVariableW SetErrorMode SetEvent SetFilePointer
SetFilePointerEx SetHandleInformation SetLastError SetStdHandle SetUnhandledExceptionFilter Sleep
SleepEx SwitchToThread TerminateProcess TerminateThread TlsAlloc TlsFree TlsGetValue TlsSetValue
TryEnterCriticalSection UnhandledExceptionFilter UnlockFileEx LockFileEx VirtualAlloc VirtualFree
VirtualProtect VirtualQuery WaitForMultipleObjects WaitForSingleObject WaitForSingleObjectEx
WideCharToMultiByte WriteConsoleA WriteConsoleOutputW WriteConsoleW WriteFile lstrlenW
""".split())

# ADVAPI32.DLL of Windows XP, from its functions' documented minimum client:
# who owns the board's folder and who may add names to it.
XP_ADVAPI32 = set("""
EqualSid GetAce GetSecurityDescriptorDacl GetSecurityDescriptorOwner GetSecurityInfo GetTokenInformation
IsWellKnownSid OpenProcessToken
""".split())

# msvcrt.dll 7.0 of Windows XP.
XP_MSVCRT = set("""
__dllonexit __getmainargs __initenv __iob_func __lc_codepage __mb_cur_max __p__acmdln __p__commode
__p__environ __p__fmode __p__wcmdln __set_app_type __setusermatherr __wgetmainargs __winitenv
___lc_codepage_func ___mb_cur_max_func _amsg_exit _beginthreadex _cexit _close _endthreadex _errno _exit
_fdopen _fileno _fstat _fstat64 _fstati64 _get_osfhandle _initterm _iob _isatty _lock _lseek _lseeki64
_onexit _open _open_osfhandle _read _setmode _snprintf _snwprintf _stat64 _strdup _time64 _unlock
_setjmp3 _ultoa longjmp _vscprintf _vsnprintf _vsnwprintf _wcsdup _wfopen _wopen _write abort atexit atoi atol calloc exit fclose
fflush fgetc fopen fprintf fputc fputs fread free fseek ftell fwrite getc getenv getwc isalpha isdigit
isspace isupper iswctype localeconv malloc memchr memcmp memcpy memmove memset printf putc puts putwc
qsort realloc setlocale setvbuf signal sprintf strchr strcmp strcoll strerror strftime strlen strncmp
strncpy strrchr strstr strtol strtoul strxfrm tolower toupper towlower towupper ungetc ungetwc vfprintf
vsprintf wcscmp wcscoll wcscpy wcsftime wcslen wcsxfrm
""".split())

XP = {"kernel32.dll": XP_KERNEL32, "advapi32.dll": XP_ADVAPI32, "msvcrt.dll": XP_MSVCRT}

# Functions of later Windows that a mingw-w64 build is known to import, and
# the Windows that brought each; for the failure's words.
LATER = {
    "GetTickCount64": "Vista", "InitializeSRWLock": "Vista", "AcquireSRWLockExclusive": "Vista",
    "InitializeConditionVariable": "Vista", "SleepConditionVariableCS": "Vista", "InitOnceExecuteOnce": "Vista",
    "GetFinalPathNameByHandleW": "Vista", "GetFileInformationByHandleEx": "Vista",
    "GetConsoleScreenBufferInfoEx": "Vista", "GetCurrentConsoleFontEx": "Vista", "FlsAlloc": "Vista",
    "GetErrorMode": "Vista", "CompareObjectHandles": "10", "GetSystemTimePreciseAsFileTime": "8",
    "_get_invalid_parameter_handler": "Vista", "_set_invalid_parameter_handler": "Vista",
}


def imports(program):
    """{DLL name as written: [function, ...]} from the program's import table."""
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", program], check=True, capture_output=True,
                          text=True).stdout
    table = {}
    functions = None
    for line in dump[dump.index("The Import Tables"):].splitlines():
        if line.startswith("The Export Tables") or line.startswith("PE File Base Relocations"):
            break
        name = re.match(r"^\s*DLL Name: (\S+)$", line)
        if name:
            functions = table.setdefault(name.group(1), [])
            continue
        entry = re.match(r"^\s+[0-9a-f]+\s+\d+\s+(\S+)$", line)
        if entry and functions is not None:
            functions.append(entry.group(1))
    return table


def main(program):
    table = imports(program)
    refused = []
    for dll, functions in sorted(table.items()):
        known = XP.get(dll.lower())
        if known is None:
            refused.append("%s: a DLL other than XP's KERNEL32, ADVAPI32 and msvcrt" % dll)
            continue
        for function in functions:
            if function in LATER:
                refused.append("%s!%s: Windows %s has it, XP not" % (dll, function, LATER[function]))
            elif function not in known:
                refused.append("%s!%s: not among XP's exports checked here; check it and add it" % (dll, function))
    if not table.get("KERNEL32.dll"):
        refused.append("no import table read from %s" % program)
    for dll, functions in sorted(table.items()):
        print("%s (%d): %s" % (dll, len(functions), " ".join(sorted(functions))))
    for line in refused:
        print("FAILED: " + line)
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
