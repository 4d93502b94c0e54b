/*
 * Gives each test a scratch directory of its own and runs the built program in it as a child
 * process, with one implementation for Windows and one for POSIX systems. A run sends the
 * program's standard output and standard error to files beside the directory, waits for the end up
 * to a time limit, and then reads and removes these files. Failures to start and overlong runs are
 * recorded as test failures, not thrown, so the caller still gets an outcome. The environment
 * handed to the program is either the test's own or a list that the caller builds, often from the
 * test's own with one name left out.
 */
#include "end_to_end/program/program.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;
#endif

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quorvalist::testing {

namespace {
// How long one run may take before the test ends it and fails: ten times
// or more the longest measured with every core busy (2.8 s, the test of
// numbers past the wrap with the sanitizers on 2 cores), and more under
// Wine, as the bounds of tests/support/quorvalist_test.py have it.
#if defined(_WIN32)
constexpr int runSeconds = 60;
#else
constexpr int runSeconds = 30;
#endif
}  // namespace

#if defined(_WIN32)
// The process number keeps test programs that run at the same time apart, the counter the boards
// within one of them. Process numbers come round again, so a directory left by an earlier process
// is removed before the new one is made.
BoardDirectory::BoardDirectory() {
  static int made = 0;
  const std::string name = "quorvalist-board-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(++made);
  path_ = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(path_);
  std::filesystem::create_directory(path_);
}
#else
BoardDirectory::BoardDirectory() {
  char pattern[] = "/tmp/quorvalist-board-XXXXXX";
  // The pattern is a local array because mkdtemp writes the chosen name over the X's, and path_ is
  // set from it afterwards.
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}
#endif

BoardDirectory::~BoardDirectory() {
  // Removal is best effort: with the error code given, a file that cannot be deleted does not
  // throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void BoardDirectory::write(const std::string& name, const std::string& bytes) const {
  // Binary mode keeps Windows from turning LF into CR LF, which would change the byte counts that
  // tests rely on. The stream closes at the end of the statement, before any run can start.
  std::ofstream(path_ / name, std::ios::binary) << bytes;
}

std::string BoardDirectory::read(const std::string& name) const { return contentsOf(path_ / name); }

bool BoardDirectory::exists(const std::string& name) const {
  return std::filesystem::exists(path_ / name);
}

std::vector<std::string> testEnvironment(std::string_view without) {
  std::vector<std::string> entries;
#if defined(_WIN32)
  wchar_t* block = GetEnvironmentStringsW();
  // The block is a row of NUL-terminated strings closed by an empty one, so each step skips one
  // string and its NUL.
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    entries.push_back(std::filesystem::path(entry).string());
  }
  FreeEnvironmentStringsW(block);
#else
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
#endif
  if (without.empty()) return entries;
  std::erase_if(entries, [&](const std::string& entry) {
    // The size check comes first so that the index is within the entry. The "=" must stand right
    // after the name: without "COMSPEC", the entry "COMSPEC=x" goes and "COMSPEC2=x" stays.
    if (entry.size() <= without.size() || entry[without.size()] != '=') return false;
    for (std::size_t i = 0; i < without.size(); ++i) {
      // The casts are needed because toupper is undefined for negative values, which a plain char
      // above 127 may have.
      if (std::toupper(static_cast<unsigned char>(entry[i])) !=
          std::toupper(static_cast<unsigned char>(without[i]))) {
        return false;
      }
    }
    return true;
  });
  return entries;
}

Outcome BoardDirectory::run(const std::vector<std::string>& arguments) const {
  return run(arguments, testEnvironment());
}

// A file that cannot be opened gives an empty string, the same as an empty file; exists() tells
// them apart.
std::string BoardDirectory::contentsOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Call it only after the program has ended, or the texts could be incomplete. With an empty
// `errors` path the outcome's errors stay empty, because that text is already part of the output.
Outcome BoardDirectory::collected(int status, const std::filesystem::path& output,
                                  const std::filesystem::path& errors) {
  Outcome outcome;
  outcome.status = status;
  outcome.output = contentsOf(output);
  std::filesystem::remove(output);
  if (!errors.empty()) {
    outcome.errors = contentsOf(errors);
    std::filesystem::remove(errors);
  }
  return outcome;
}

#if defined(_WIN32)
std::filesystem::path programPath() {
  // The build tree's path as the build saw it; under Wine a Unix path is
  // reached through drive Z:.
  std::string path = QUORVALIST_PROGRAM;
  // For example, "/build/quorvalist" becomes "Z:/build/quorvalist", and the next line turns the
  // slashes into backslashes.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  return std::filesystem::path(path).make_preferred();
}

Outcome BoardDirectory::run(const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment, bool errorIntoOutput) const {
  const std::filesystem::path outputPath = path_.wstring() + L".out";
  const std::filesystem::path errorPath = path_.wstring() + L".err";
  // TRUE makes the handles inheritable; without it the child could not use them, even though
  // CreateProcessW is told to pass handles on.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             OPEN_EXISTING, 0, nullptr);
  HANDLE output = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                              CREATE_ALWAYS, 0, nullptr);
  // When merged, both streams use one handle and so one file position, and their texts follow each
  // other in the order written.
  HANDLE error = errorIntoOutput ? output
                                 : CreateFileW(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                               &inherited, CREATE_ALWAYS, 0, nullptr);
  Outcome outcome;
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE ||
      error == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot redirect the program's standard handles";
    return outcome;
  }

  // The command tail as a user types it: the arguments after single spaces.
  const std::filesystem::path program = programPath();
  // Only the program's path is quoted, as it may hold blanks. The arguments go in as they are, so
  // one with a blank in it is not kept together by quotes.
  std::wstring line = L"\"" + program.wstring() + L"\"";
  for (const std::string& argument : arguments) line += L" " + std::filesystem::path(argument).wstring();
  std::wstring block;
  for (const std::string& entry : environment) block += std::filesystem::path(entry).wstring() + L'\0';
  // One more NUL after the last entry's own marks the end of the block.
  block += L'\0';

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Without this flag the three handles set below would be ignored.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION process{};
  // No console at all: the standard handles are the file and NUL.
  const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS, block.data(),
                                      path_.c_str(), &startup, &process);
  // The child has its own copies by now. The test's must be closed before the files are read and
  // removed, and a shared error handle must not be closed twice.
  CloseHandle(input);
  CloseHandle(output);
  if (!errorIntoOutput) CloseHandle(error);
  if (!started) {
    ADD_FAILURE() << "cannot start " << program << ": error " << GetLastError();
    return outcome;
  }
  if (WaitForSingleObject(process.hProcess, runSeconds * 1000) == WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, 1);
    // TerminateProcess returns before the process is gone, so this wait makes sure that its files
    // are released before they are collected.
    WaitForSingleObject(process.hProcess, INFINITE);
    ADD_FAILURE() << "the program did not end within " << runSeconds << " s";
  }
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return collected(static_cast<int>(status), outputPath, errorIntoOutput ? std::filesystem::path() : errorPath);
}
#else
Outcome BoardDirectory::run(const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment, bool errorIntoOutput) const {
  const std::filesystem::path outputPath = path_.string() + ".out";
  const std::filesystem::path errorPath = path_.string() + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // The actions run in the order they were added, so descriptor 1 is already the output file when
  // it is copied to 2. The copy shares the file position; opening the file a second time would let
  // the two streams overwrite each other.
  if (errorIntoOutput) {
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  // The program starts in the board, where it finds its files by bare names. A relative program
  // path would be looked up from there as well.
  posix_spawn_file_actions_addchdir_np(&actions, path_.c_str());

  // posix_spawn wants pointers to writable characters, so the words are copied. The pointers are
  // taken only once the vector is complete, since a later insertion could move the strings.
  std::vector<std::string> words{QUORVALIST_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::vector<std::string> entries = environment;
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t child;
  Outcome outcome;
  int spawned = posix_spawn(&child, QUORVALIST_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << QUORVALIST_PROGRAM;
    return outcome;
  }
  int status = 0;
  // The steady clock does not jump when the system time is set, so the limit holds its length.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(runSeconds);
  // With WNOHANG the call returns 0 while the child still runs, so the loop looks again every 2
  // ms. An interrupted call is repeated; another error ends the loop.
  for (pid_t ended; (ended = ::waitpid(child, &status, WNOHANG)) != child;) {
    if (ended < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      // The killed child still has to be waited for, which also fills `status`: SIGKILL is 9, so
      // the outcome's status becomes 137.
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      ADD_FAILURE() << "the program did not end within " << runSeconds << " s";
      break;
    }
    ::usleep(2000);
  }
  return collected(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), outputPath,
                   errorIntoOutput ? std::filesystem::path() : errorPath);
}

#endif

}  // namespace quorvalist::testing
