// A timer of its own that sends the frame timer's signal each frame's time,
// and the signal's restart of system calls held off meanwhile.
#include "host/posix/frame_interrupts.hpp"

#include <signal.h>

#include "host/frame_pace.hpp"
#include "host/posix/signal_state.hpp"
#include "host/posix/signals.hpp"

namespace quorvalist::posix {

FrameInterrupts::FrameInterrupts() {
  alarmInterrupts(true);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  // The frame timer's own value: the alarm handler takes each expiry for a
  // frame due, as it is.
  event.sigev_value.sival_ptr = const_cast<sig_atomic_t*>(&signalState.frameTimeElapsed);
  made_ = ::timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
  if (!made_) return;
  itimerspec every{};
  every.it_value.tv_nsec = FramePace::frameMilliseconds * 1000000L;
  every.it_interval = every.it_value;
  ::timer_settime(timer_, 0, &every, nullptr);
}

FrameInterrupts::~FrameInterrupts() {
  if (made_) ::timer_delete(timer_);
  alarmInterrupts(false);
}

}  // namespace quorvalist::posix
