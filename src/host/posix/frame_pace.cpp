// The POSIX host's frame pace: a one-shot timer armed when a frame is shown;
// its expiry marks the next frame due, so a look at the pace reads no clock.
#include <signal.h>
#include <time.h>

#include <cstdint>

#include "host/posix/descriptor.hpp"
#include "host/posix/host_parts.hpp"
#include "host/posix/signal_state.hpp"
#include "host/posix/signals.hpp"

namespace quorvalist {

using posix::signalState;

// The pace's one timer, made at the first frame.
struct HostFramePace::Timer {
  timer_t timer{};
  bool made = false;
  bool failed = false;
  long long shownAt = 0;
};

HostFramePace::HostFramePace() : timer_(std::make_unique<Timer>()) {}

HostFramePace::~HostFramePace() {
  if (timer_->made && !timer_->failed) ::timer_delete(timer_->timer);
}

[[gnu::hot]] bool HostFramePace::frameTimeElapsed() {
  if (timer_->failed) return posix::monotonicMilliseconds() - timer_->shownAt >= FramePace::frameMilliseconds;
  return signalState.frameTimeElapsed != 0;
}

void HostFramePace::frameShown() {
  Timer& timer = *timer_;
  if (!timer.made) {
    timer.made = true;
    // The alarm's handler before the first expiry.
    posix::setTerminalSignalHandlers();
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    // The alarm handler knows the expiry by this value.
    event.sigev_value.sival_ptr = const_cast<sig_atomic_t*>(&signalState.frameTimeElapsed);
    timer.failed = ::timer_create(CLOCK_MONOTONIC, &event, &timer.timer) != 0;
  }
  if (timer.failed) {
    // No timer to be had: a clock read per look instead.
    timer.shownAt = posix::monotonicMilliseconds();
    return;
  }
  signalState.frameTimeElapsed = 0;
  itimerspec next{};
  next.it_value.tv_nsec = FramePace::frameMilliseconds * 1000000L;
  if (::timer_settime(timer.timer, 0, &next, nullptr) != 0) signalState.frameTimeElapsed = 1;
}

}  // namespace quorvalist
