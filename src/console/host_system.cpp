#include "console/host_system.hpp"

#include <dlfcn.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "console/run_error.hpp"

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

HostSystem::HostSystem() { ::signal(SIGPIPE, SIG_IGN); }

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
