// The end of a host test's child process, bounded in time, so that no child
// outlives its test.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace quorvalist::testing {

// How long a child of a host test may take: each does a few steps of the
// program (a signal, a stop, a question, a short command) in milliseconds,
// or waits out the two seconds a question is waited for; one that has not
// ended by then never will, and is killed.
constexpr auto childTime = std::chrono::seconds(10);

// Waits for `child` until it ends or `until` passes; then kills it and
// fails the test. Its wait status.
inline int endOf(pid_t child, std::chrono::steady_clock::time_point until) {
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
    if (ended < 0) {
      ADD_FAILURE() << "no child " << child << " to wait for: " << std::strerror(errno);
      return status;
    }
    if (std::chrono::steady_clock::now() >= until) break;
    timespec pause{0, 5000000};
    ::nanosleep(&pause, nullptr);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  ADD_FAILURE() << "the child did not end within " << std::chrono::seconds(childTime).count()
                << " s of its start, and was killed";
  return status;
}

}  // namespace quorvalist::testing
