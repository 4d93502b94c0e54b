// Where the Display is shown to the person at the console: the terminal's
// screen or the host's console window. The TextScreen and the system console
// change the Display; a Terminal makes the user's screen show it.
#pragma once

#include "screen/display.hpp"

namespace quorvalist {

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Shows the display now: its cells, then its cursor.
  virtual void present(const Display& display) = 0;
  // Shows the display when the last frame is at least a frame's time
  // (FramePace::frameMilliseconds) old; a run that lists many conferences is
  // not slowed down by its screen.
  virtual void presentWhenDue(const Display& display) = 0;
  // True when presentWhenDue would show the display now. A screen that
  // cannot tell says true, and is then written everything.
  virtual bool frameDue() { return true; }
  // The bell rings with the next frame, once however often it was asked
  // for since the last one.
  virtual void ringBell() = 0;
  // The last frame; the cursor is left where the display has it, visible,
  // in the shape it had before the run.
  virtual void finish(const Display& display) = 0;
  // Before a command runs: the last frame, with the cursor shown where the
  // display has it; a screen that owns its cursor's shape (the console
  // window) shows the display's, a terminal keeps the shape its user set.
  virtual void handOver(const Display& display) = 0;
  // After the command: the display holds what the command left on the
  // screen and where it left the cursor, and the cursor is hidden again.
  virtual void takeBack(Display& display) = 0;
};

}  // namespace quorvalist
