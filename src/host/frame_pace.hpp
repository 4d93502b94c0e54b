// The pace of the terminal's frames.
#pragma once

#include <cstdint>

namespace quorvalist {

class FramePace {
 public:
  // The one frame time: the terminal's frames come at most this often, and
  // what a command writes and a wait for a write are shown at this pace.
  static constexpr std::int64_t frameMilliseconds = 16;

  // True when a frame's time has passed since frameShown was last called
  // (and before it ever was). A look reads no clock, so it may be asked for
  // every conference.
  virtual bool frameTimeElapsed() = 0;
  // A frame went out now: frameTimeElapsed is false for the next frame's
  // time.
  virtual void frameShown() = 0;

 protected:
  ~FramePace() = default;
};

}  // namespace quorvalist
