// The ticker's thread: a flag set every period until the ticker goes.
#include "host/frame_ticker.hpp"

#include <system_error>

namespace quorvalist {

FrameTicker::~FrameTicker() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void FrameTicker::start() {
  if (started_) return;
  started_ = true;
  try {
    thread_ = std::thread(&FrameTicker::run, this);
  } catch (const std::system_error&) {
    // No thread to be had (a process limit): never reset, every look due.
    failed_ = true;
  }
}

void FrameTicker::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
    due_.store(true, std::memory_order_relaxed);
  }
}

}  // namespace quorvalist
