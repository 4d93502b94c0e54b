// A wait that cannot be watched through the wake-up pipe, interrupted each
// frame's time instead: the open of a FIFO, which waits in the kernel for
// its other end and cannot be polled.
#pragma once

#include <time.h>

namespace quorvalist::posix {

// While alive, the frame timer's signal comes each frame's time and ends a
// system call that waits with EINTR, as a resize and a continuation do. A
// caller that goes round its call so sees each of them within a frame's
// time, even one that came just before the call began (the check and the
// call cannot be made one). Where no timer can be had, only the signals
// themselves end the wait.
class FrameInterrupts {
 public:
  FrameInterrupts();
  ~FrameInterrupts();
  FrameInterrupts(const FrameInterrupts&) = delete;
  FrameInterrupts& operator=(const FrameInterrupts&) = delete;

 private:
  timer_t timer_{};
  bool made_ = false;
};

}  // namespace quorvalist::posix
