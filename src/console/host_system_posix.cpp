#include "console/host_system.hpp"

#include <dlfcn.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "console/ansi_terminal.hpp"
#include "console/run_error.hpp"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

extern char** environ;

namespace quorvalist {

namespace {

enum class Operation : std::uint8_t { open, create, read, write, other };

// The one place where host errors become fault classes (see system.hpp).
HostFault classify(int error, Operation operation) {
  switch (error) {
    case ENOENT:
      // Opening without creating: the name itself is absent. Creating: only
      // a missing directory can answer ENOENT.
      if (operation == Operation::open) return HostFault::notFound;
      return HostFault::pathNotFound;
    case ENOTDIR:
      return HostFault::pathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case ESPIPE:
      return HostFault::accessDenied;
    case EMFILE:
    case ENFILE:
      return HostFault::noHandle;
    case ENOSPC:
#if defined(EDQUOT)
    case EDQUOT:
#endif
      return operation == Operation::create ? HostFault::noDirectoryEntry : HostFault::diskFull;
    case EFBIG:
      return HostFault::diskFull;
    case EAGAIN:
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EBUSY:
    case ETXTBSY:
      return HostFault::sharingConflict;
    case EROFS:
      return HostFault::writeProtected;
    case ENXIO:
    case ENODEV:
      return HostFault::unknownUnit;
    case EIO:
      return operation == Operation::write ? HostFault::writeFault : HostFault::deviceError;
#if defined(ENOMEDIUM)
    case ENOMEDIUM:
      return HostFault::notReady;
#endif
#if defined(EMEDIUMTYPE)
    case EMEDIUMTYPE:
      return HostFault::unknownMedium;
#endif
    default:
      return HostFault::otherRefusal;
  }
}

FileResult openWith(const char* name, int flags, Operation operation) {
  int handle;
  do {
    handle = ::open(name, flags | O_CLOEXEC, 0666);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return {-1, classify(errno, operation)};
  return {handle, HostFault::none};
}

// What the termination handlers write; set before they are installed.
const char* volatile signalBytes = nullptr;
volatile std::size_t signalByteCount = 0;
// The user's terminal modes while echo is held off.
termios userModes{};
volatile sig_atomic_t echoHeld = 0;

extern "C" void restoreAndRaise(int signal) {
  // Only async-signal-safe calls: tcsetattr, write, sigaction, raise.
  if (echoHeld) ::tcsetattr(STDIN_FILENO, TCSANOW, &userModes);
  const char* bytes = signalBytes;
  std::size_t left = signalByteCount;
  while (left > 0) {
    ssize_t count = ::write(STDOUT_FILENO, bytes, left);
    if (count <= 0) break;
    bytes += count;
    left -= static_cast<std::size_t>(count);
  }
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  ::sigaction(signal, &usual, nullptr);
  ::raise(signal);
}

// A trap is synchronous: it strikes at an instruction of ours, never inside
// the allocator, so throwing (and allocating the error) from here is safe.
// SA_NODEFER keeps the signal unblocked once the handler has been left by
// the exception.
void arithmeticTrap(int, siginfo_t* info, void*) {
  throw RunError(info != nullptr && info->si_code == FPE_INTOVF ? 6 : 11);
}

}  // namespace

HostSystem::HostSystem(int argc, char** argv) : argc_(argc), argv_(argv) {
  ::signal(SIGPIPE, SIG_IGN);
}

FileResult HostSystem::openFile(const char* name, Access access) {
  int flags = O_RDONLY;
  if (access == Access::write) flags = O_WRONLY;
  if (access == Access::readWrite) flags = O_RDWR;
  return openWith(name, flags, Operation::open);
}

FileResult HostSystem::createFile(const char* name) {
  // No O_TRUNC and no O_EXCL: a file that another program created between
  // our failed open and this call keeps its bytes and is simply opened.
  return openWith(name, O_WRONLY | O_CREAT, Operation::create);
}

CountResult HostSystem::readAt(int handle, std::int64_t offset, std::span<char> buffer) {
  ssize_t count;
  do {
    count = ::pread(handle, buffer.data(), buffer.size(), static_cast<off_t>(offset));
  } while (count < 0 && errno == EINTR);
  if (count < 0) return {0, classify(errno, Operation::read)};
  return {static_cast<std::size_t>(count), HostFault::none};
}

CountResult HostSystem::write(int handle, std::span<const char> bytes) {
  // A regular file takes a partial count only when it is full or a signal
  // came between; asking again for the rest tells the two apart, and the
  // disk-full answer then comes as ENOSPC or as a zero count.
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = ::write(handle, bytes.data() + done, bytes.size() - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return {done, classify(errno, Operation::write)};
    }
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return {done, HostFault::none};
}

HostFault HostSystem::truncate(int handle) {
  int result;
  do {
    result = ::ftruncate(handle, 0);
  } while (result < 0 && errno == EINTR);
  return result < 0 ? classify(errno, Operation::write) : HostFault::none;
}

HostFault HostSystem::closeFile(int handle) {
  // POSIX frees the handle whatever close answers, EINTR included, so it is
  // never retried.
  return ::close(handle) < 0 ? classify(errno, Operation::other) : HostFault::none;
}

void HostSystem::writeOutput(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    done += static_cast<std::size_t>(count);
  }
}

std::uint16_t HostSystem::codeSegment() {
  // The page number of the executable's load address: like a DOS code
  // segment, it changes with where the host put the program.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&classify), &info) == 0) return 0;
  auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  return static_cast<std::uint16_t>(base >> 12);
}

std::unique_ptr<Terminal> HostSystem::openTerminal(StandardOutput& output) {
  return std::make_unique<AnsiTerminal>(output, *this);
}

bool HostSystem::inputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool HostSystem::outputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

TerminalSize HostSystem::terminalSize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) < 0) return {};
  return {size.ws_col, size.ws_row};
}

void HostSystem::holdEcho() {
  if (echoHeld || ::tcgetattr(STDIN_FILENO, &userModes) != 0) return;
  termios quiet = userModes;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  echoHeld = 1;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
}

void HostSystem::releaseEcho() {
  if (!echoHeld) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &userModes);
  echoHeld = 0;
}

void HostSystem::awaitKey(int milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&pause, &pause) < 0 && errno == EINTR) {
  }
  termios saved{};
  const bool modes = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (modes) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSAFLUSH also throws away what was typed before the prompt.
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  } else {
    ::tcflush(STDIN_FILENO, TCIFLUSH);
  }
  char key;
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  if (modes) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
}

void HostSystem::trapArithmetic() {
  struct sigaction action {};
  action.sa_sigaction = arithmeticTrap;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGFPE, &action, nullptr);
}

std::string HostSystem::commandTail() {
  std::string tail;
  for (int i = 1; i < argc_; ++i) {
    if (i > 1) tail += ' ';
    tail += argv_[i];
  }
  return tail;
}

const char* const* HostSystem::environment() { return environ; }

std::string HostSystem::defaultInterpreter() {
  // No DOS-like interpreter here: the program ships its own.
  // Where the running program lies; the interpreter is installed in
  // ../libexec/quorvalist/ from bin/, and built beside the program.
  char buffer[4096];
  std::string program;
#if defined(__APPLE__)
  std::uint32_t size = sizeof buffer;
  if (::_NSGetExecutablePath(buffer, &size) == 0) program = buffer;
#else
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0) program.assign(buffer, static_cast<std::size_t>(length));
#endif
  if (program.empty() && argc_ > 0 && std::strchr(argv_[0], '/') != nullptr) program = argv_[0];
  const std::string directory = program.substr(0, program.find_last_of('/') + 1);
  const std::string installed = directory + "../libexec/quorvalist/command";
  if (::access(installed.c_str(), X_OK) == 0) return installed;
  return directory + "quorvalist-command";
}

Launch HostSystem::runProgram(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The child starts with every signal's usual handling and none blocked:
  // our SIGPIPE ignore and our handlers are not its own.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // As system(3) does: Ctrl+C and Ctrl+\ belong to the command while it runs.
  struct sigaction ignore {}, savedInt {}, savedQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &savedInt);
  ::sigaction(SIGQUIT, &ignore, &savedQuit);

  pid_t child = 0;
  int error = ::posix_spawn(&child, path.c_str(), nullptr, &attributes, argv.data(),
                            const_cast<char* const*>(environ));
  posix_spawnattr_destroy(&attributes);
  if (error == 0) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::sigaction(SIGINT, &savedInt, nullptr);
  ::sigaction(SIGQUIT, &savedQuit, nullptr);
  if (error == 0) return Launch::ended;
  return error == ENOMEM || error == EAGAIN ? Launch::noMemory : Launch::refused;
}

std::optional<std::pair<int, int>> HostSystem::askCursorPosition(int milliseconds) {
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return std::nullopt;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  static constexpr char query[] = "\x1b[6n";
  ssize_t ignored = ::write(STDOUT_FILENO, query, sizeof query - 1);
  (void)ignored;

  // The answer is ESC [ row ; column R; keys typed meanwhile are skipped.
  std::optional<std::pair<int, int>> position;
  std::string answer;
  const std::int64_t deadline = this->milliseconds() + milliseconds;
  while (!position) {
    const std::int64_t left = deadline - this->milliseconds();
    if (left <= 0) break;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, static_cast<int>(left)) <= 0) continue;
    char byte;
    if (::read(STDIN_FILENO, &byte, 1) != 1) continue;
    if (byte == '\x1b') answer.clear();
    answer += byte;
    int row = 0, column = 0;
    char end = 0;
    if (byte == 'R' && std::sscanf(answer.c_str(), "\x1b[%d;%d%c", &row, &column, &end) == 3 &&
        end == 'R') {
      position = std::make_pair(row, column);
    }
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return position;
}

std::int64_t HostSystem::milliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void HostSystem::restoreOnSignal(std::string_view bytes) {
  signalBytes = bytes.data();
  signalByteCount = bytes.size();
  struct sigaction action {};
  action.sa_handler = restoreAndRaise;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // A signal the user's shell ignores (nohup, a background job) stays ignored.
    struct sigaction previous {};
    ::sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace quorvalist
