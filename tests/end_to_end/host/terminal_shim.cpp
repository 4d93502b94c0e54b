// A preload shim for the terminal-mode tests, chosen by QUORVALIST_SHIM:
// "no-pty": no pseudo-terminal can be had (posix_openpt fails, as with
// every one in use); "continue-after-echo": the first tcsetattr that puts
// echo on is followed at once by a SIGCONT, as a continuation landing just
// after the user's modes were given back would be; "end-on-nonblocking":
// the first time a terminal's file is made non-blocking, a SIGTERM comes at
// once, as an ending signal landing while a stop gives the terminal back;
// "stop-again-on-continue": the first stop the program makes of itself
// (raise(SIGTSTP)) is followed, the moment the program goes on, by a second
// SIGTSTP, as a second Ctrl+Z typed just as fg continues it would be.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <unistd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>

#include <cerrno>

namespace {

bool chosen(const char* mode) {
  const char* shim = ::getenv("QUORVALIST_SHIM");
  return shim != nullptr && ::strcmp(shim, mode) == 0;
}

template <typename Call>
Call real(const char* name) {
  return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

bool continued = false;
bool ended = false;
bool stoppedAgain = false;

// After a call that made the terminal `fd` non-blocking, the SIGTERM.
void endIfNonBlocking(int fd, int command, long argument, int result) {
  if (result == 0 && command == F_SETFL && (argument & O_NONBLOCK) != 0 && !ended && ::isatty(fd) &&
      chosen("end-on-nonblocking")) {
    ended = true;
    ::raise(SIGTERM);
  }
}

}  // namespace

extern "C" int posix_openpt(int flags) {
  if (chosen("no-pty")) {
    errno = EAGAIN;
    return -1;
  }
  static const auto open = real<int (*)(int)>("posix_openpt");
  return open(flags);
}

extern "C" int tcsetattr(int fd, int action, const struct termios* modes) {
  static const auto set = real<int (*)(int, int, const struct termios*)>("tcsetattr");
  const int result = set(fd, action, modes);
  if (result == 0 && (modes->c_lflag & ECHO) != 0 && !continued && chosen("continue-after-echo")) {
    continued = true;
    ::raise(SIGCONT);
  }
  return result;
}

extern "C" int raise(int signal) {
  static const auto call = real<int (*)(int)>("raise");
  const int result = call(signal);
  // Here the program has been continued, and its handler for the
  // continuation has run.
  if (signal == SIGTSTP && !stoppedAgain && chosen("stop-again-on-continue")) {
    stoppedAgain = true;
    call(SIGTSTP);
  }
  return result;
}

// fcntl and fcntl64 alike: a build may call either, and both take the
// same arguments.
extern "C" int fcntl(int fd, int command, ...) {
  static const auto call = real<int (*)(int, int, long)>("fcntl");
  va_list arguments;
  va_start(arguments, command);
  const long argument = va_arg(arguments, long);
  va_end(arguments);
  const int result = call(fd, command, argument);
  endIfNonBlocking(fd, command, argument, result);
  return result;
}

extern "C" int fcntl64(int fd, int command, ...) __attribute__((alias("fcntl")));
