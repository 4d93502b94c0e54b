// The POSIX host's frame pace: a one-shot timer armed when a frame is shown;
// its expiry marks the next frame due, so a look at the pace reads no clock.
#include <signal.h>
#include <time.h>

#include <cstdint>

#include "host/posix/descriptor.hpp"
#include "host/posix/host_parts.hpp"
#include "host/posix/signal_state.hpp"

namespace quorvalist {

using posix::signalState;

// The clock's one timer, made at the first frame.
struct HostClock::Timer {
  timer_t timer{};
  bool made = false;
  bool failed = false;
  long long shownAt = 0;
};

HostClock::HostClock() : timer_(std::make_unique<Timer>()) {}

HostClock::~HostClock() {
  if (timer_->made && !timer_->failed) ::timer_delete(timer_->timer);
}

bool HostClock::frameDue() {
  if (timer_->failed) return posix::monotonicMilliseconds() - timer_->shownAt >= Clock::frameMilliseconds;
  return signalState.frameDue != 0;
}

void HostClock::frameShown() {
  Timer& timer = *timer_;
  if (!timer.made) {
    timer.made = true;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    // The alarm handler knows the expiry by this value.
    event.sigev_value.sival_ptr = const_cast<sig_atomic_t*>(&signalState.frameDue);
    timer.failed = ::timer_create(CLOCK_MONOTONIC, &event, &timer.timer) != 0;
  }
  if (timer.failed) {
    // No timer to be had: a clock read per look instead.
    timer.shownAt = posix::monotonicMilliseconds();
    return;
  }
  signalState.frameDue = 0;
  itimerspec next{};
  next.it_value.tv_nsec = Clock::frameMilliseconds * 1000000L;
  if (::timer_settime(timer.timer, 0, &next, nullptr) != 0) signalState.frameDue = 1;
}

}  // namespace quorvalist
