// The Win32 host's frame pace, by a ticker thread of its own.
#include <chrono>

#include "host/windows/frame_ticker.hpp"
#include "host/windows/host_parts.hpp"

namespace quorvalist {

// The console control handler runs on a thread of the host's own, so the
// ticker's thread needs nothing kept from it.
HostFramePace::HostFramePace()
    : ticker_(std::make_unique<FrameTicker>(std::chrono::milliseconds(FramePace::frameMilliseconds))) {}

HostFramePace::~HostFramePace() = default;

[[gnu::hot]] bool HostFramePace::frameTimeElapsed() {
  ticker_->start();
  return ticker_->due();
}

void HostFramePace::frameShown() { ticker_->reset(); }

}  // namespace quorvalist
