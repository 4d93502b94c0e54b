// The POSIX host's frame pace: a one-shot timer armed when a frame is shown;
// its expiry marks the next frame due, so a look at the pace reads no clock.
#include <signal.h>
#include <time.h>

#include <cstdint>

#include "host/host_system.hpp"
#include "host/posix/posix_host.hpp"

namespace quorvalist {

namespace posix {

namespace {

volatile sig_atomic_t due = 1;
char cookie;  // its address is the timer's value

}  // namespace

long long monotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void* frameTimerCookie() { return &cookie; }

void noteFrameDue() { due = 1; }

}  // namespace posix

FramePace::~FramePace() {
  if (made && !failed) ::timer_delete(timer);
}

bool HostSystem::frameDue() {
  if (pace_.failed) return posix::monotonicMilliseconds() - pace_.shownAt >= frameMilliseconds;
  return posix::due != 0;
}

void HostSystem::frameShown() {
  if (!pace_.made) {
    pace_.made = true;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    event.sigev_value.sival_ptr = posix::frameTimerCookie();
    pace_.failed = ::timer_create(CLOCK_MONOTONIC, &event, &pace_.timer) != 0;
  }
  if (pace_.failed) {
    pace_.shownAt = posix::monotonicMilliseconds();
    return;
  }
  posix::due = 0;
  itimerspec next{};
  next.it_value.tv_nsec = frameMilliseconds * 1000000L;
  if (::timer_settime(pace_.timer, 0, &next, nullptr) != 0) posix::due = 1;
}

}  // namespace quorvalist
