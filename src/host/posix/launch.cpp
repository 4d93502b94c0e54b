// The POSIX host's launch of a command: on a terminal of its own where the
// screen is shown, else on the standard handles.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "host/posix/descriptor.hpp"
#include "host/posix/fault.hpp"
#include "host/posix/host_parts.hpp"
#include "host/posix/launch.hpp"
#include "host/posix/signals.hpp"
#include "host/posix/terminal_hold.hpp"

extern char** environ;

namespace quorvalist {

using namespace posix;

namespace {

// Starts the program on the standard handles and waits for its end.
Launched runInherited(const char* path, char* const* argv) {
  // The child starts with every signal's usual handling and none blocked.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  clearSignalHandlers(attributes);
  pid_t child = 0;
  const int error = ::posix_spawn(&child, path, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return launchFailure(error);
  int status = 0;
  if (!reap(child, status)) return Launch::ended;
  return endOf(status);
}

}  // namespace

bool posix::reap(pid_t child, int& status) {
  return uninterrupted([&] { return ::waitpid(child, &status, 0); }) == child;
}

Launched posix::endOf(int status) {
  Launched ended;
  if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  return ended;
}

Launch posix::launchFailure(int error) {
  // As every other step counts them: no handle is "Too many files", no
  // memory or no process "Out of memory".
  switch (classify(error, HostCall::other)) {
    case HostFault::noHandle:
      return Launch::noHandle;
    default:
      return error == ENOMEM || error == EAGAIN ? Launch::noMemory : Launch::refused;
  }
}

const char* const* HostLauncher::environment() { return environ; }

Launched HostLauncher::runProgram(const std::string& path, const std::vector<std::string>& arguments,
                                  WaitingScreen* screen) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The command alone reads the terminal: the answers of a question still
  // on their way are waited for first, and what they say is shown.
  QuestionsBarred barred(hold_.question());
  if (barred.waited() && screen != nullptr) screen->redraw();
  CommandSignals signals;

  if (screen == nullptr || !hold_.held()) return runInherited(path.c_str(), argv.data());
  if (const std::optional<Launched> launch = runOnOwnTerminal(path.c_str(), argv.data(), *screen, hold_, signals)) {
    return *launch;
  }
  // No pseudo-terminal to be had: the command writes to the user's terminal
  // as the user has it, and the screen is drawn whole afterwards.
  TerminalLent lent(hold_);
  return runInherited(path.c_str(), argv.data());
}

}  // namespace quorvalist
