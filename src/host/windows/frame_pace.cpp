// The Win32 host's frame pace, by the clock's own ticker thread.
#include <chrono>

#include "host/windows/frame_ticker.hpp"
#include "host/windows/host_parts.hpp"

namespace quorvalist {

// The console control handler runs on a thread of the host's own, so the
// ticker's thread needs nothing kept from it.
HostClock::HostClock()
    : ticker_(std::make_unique<FrameTicker>(std::chrono::milliseconds(Clock::frameMilliseconds))) {}

HostClock::~HostClock() = default;

bool HostClock::frameDue() {
  ticker_->start();
  return ticker_->due();
}

void HostClock::frameShown() { ticker_->reset(); }

}  // namespace quorvalist
