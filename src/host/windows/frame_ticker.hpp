// The Win32 program's frame pace without a clock read per look: a thread of
// the ticker's own sets a flag every period, and a look is one load of that
// flag. (The POSIX host uses a timer instead: host/posix/frame_pace.cpp.)
#pragma once

#include <atomic>
#include <chrono>

namespace quorvalist {

class FrameTicker {
 public:
  explicit FrameTicker(std::chrono::milliseconds period) : period_(period) {}
  // Stops the thread and waits for it.
  ~FrameTicker();
  FrameTicker(const FrameTicker&) = delete;
  FrameTicker& operator=(const FrameTicker&) = delete;

  // Starts the thread, once. A thread that cannot be had leaves every look
  // due: frames then go out unpaced, and nothing is lost.
  void start();
  // True when a period has ended since the last reset (and before start).
  bool due() const { return due_.load(std::memory_order_relaxed); }
  void reset() {
    if (!failed_) due_.store(false, std::memory_order_relaxed);
  }

 private:
  static unsigned long __stdcall run(void* ticker);

  const std::chrono::milliseconds period_;
  std::atomic<bool> due_{true};
  bool started_ = false;
  bool failed_ = false;
  // The host's handles of the stop event and the thread, null until start.
  void* stop_ = nullptr;
  void* thread_ = nullptr;
};

}  // namespace quorvalist
