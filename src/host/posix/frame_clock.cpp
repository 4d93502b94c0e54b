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

namespace {

// The process's one frame timer, made at the first frame and deleted at the
// program's end.
class FrameTimer {
 public:
  FrameTimer() = default;
  ~FrameTimer() {
    if (made_ && !failed_) ::timer_delete(timer_);
  }
  FrameTimer(const FrameTimer&) = delete;
  FrameTimer& operator=(const FrameTimer&) = delete;

  bool due() const {
    if (failed_) return posix::monotonicMilliseconds() - shownAt_ >= Clock::frameMilliseconds;
    return posix::due != 0;
  }

  void shown() {
    if (!made_) {
      made_ = true;
      sigevent event{};
      event.sigev_notify = SIGEV_SIGNAL;
      event.sigev_signo = SIGALRM;
      event.sigev_value.sival_ptr = posix::frameTimerCookie();
      failed_ = ::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0;
    }
    if (failed_) {
      // No timer to be had: a clock read per look instead.
      shownAt_ = posix::monotonicMilliseconds();
      return;
    }
    posix::due = 0;
    itimerspec next{};
    next.it_value.tv_nsec = Clock::frameMilliseconds * 1000000L;
    if (::timer_settime(timer_, 0, &next, nullptr) != 0) posix::due = 1;
  }

 private:
  timer_t timer_{};
  bool made_ = false;
  bool failed_ = false;
  long long shownAt_ = 0;
};

FrameTimer frameTimer;

}  // namespace

bool HostSystem::frameDue() { return frameTimer.due(); }

void HostSystem::frameShown() { frameTimer.shown(); }

}  // namespace quorvalist
