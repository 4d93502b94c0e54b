// The ticker's thread: a flag set every period until the stop event is set.
#include "host/windows/frame_ticker.hpp"

#include <windows.h>

namespace quorvalist {

FrameTicker::~FrameTicker() {
  if (thread_ != nullptr) {
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  if (stop_ != nullptr) CloseHandle(stop_);
}

void FrameTicker::start() {
  if (started_) return;
  started_ = true;
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stop_ != nullptr) thread_ = CreateThread(nullptr, 0, &FrameTicker::run, this, 0, nullptr);
  // No thread to be had (a process limit): never reset, every look due.
  if (thread_ == nullptr) {
    failed_ = true;
    due_.store(true, std::memory_order_relaxed);
  }
}

DWORD WINAPI FrameTicker::run(void* argument) {
  auto& ticker = *static_cast<FrameTicker*>(argument);
  const auto period = static_cast<DWORD>(ticker.period_.count());
  // The wait's time-out is the period: no clock is read, so none can wrap.
  while (WaitForSingleObject(ticker.stop_, period) == WAIT_TIMEOUT) {
    ticker.due_.store(true, std::memory_order_relaxed);
  }
  return 0;
}

}  // namespace quorvalist
