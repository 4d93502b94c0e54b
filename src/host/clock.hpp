// The pace of the terminal's frames.
#pragma once

#include <cstdint>

namespace quorvalist {

class Clock {
 public:
  // Frames come at most this often.
  static constexpr std::int64_t frameMilliseconds = 16;

  // True when a frame's time has passed since frameShown was last called
  // (and before it ever was). A look reads no clock, so it may be asked for
  // every conference.
  virtual bool frameDue() = 0;
  // A frame went out now: frameDue is false for the next frame's time.
  virtual void frameShown() = 0;

 protected:
  ~Clock() = default;
};

}  // namespace quorvalist
