// What HostSystem keeps for pacing frames: a timer of the process on POSIX
// (its expiry a signal), a ticker thread on Win32, where a thread costs the
// host's calls nothing.
#pragma once

#if defined(_WIN32)
#include <chrono>

#include "host/clock.hpp"
#include "host/frame_ticker.hpp"
#else
#include <time.h>
#endif

namespace quorvalist {

#if defined(_WIN32)
struct FramePace {
  FrameTicker ticker{std::chrono::milliseconds(Clock::frameMilliseconds)};
};
#else
// The timer, made at the first frame; deleted with the host.
struct FramePace {
  FramePace() = default;
  ~FramePace();
  FramePace(const FramePace&) = delete;
  FramePace& operator=(const FramePace&) = delete;

  timer_t timer{};
  bool made = false;
  bool failed = false;   // no timer to be had: a clock read per look instead
  long long shownAt = 0;  // milliseconds, for that case
};
#endif

}  // namespace quorvalist
