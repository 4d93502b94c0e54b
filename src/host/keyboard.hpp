// The keyboard of the terminal on the standard input.
#pragma once

#include "host/waiting_screen.hpp"

namespace quorvalist {

class Keyboard {
 public:
  // Waits about `milliseconds`, throws away every key typed so far, then
  // reads one key without echo; the bytes of that key that follow within a
  // moment (an escape sequence) are read and thrown away too. The
  // terminal's modes are put back. `screen` is shown again whenever the
  // terminal may have lost its picture meanwhile.
  virtual void awaitKey(int milliseconds, WaitingScreen& screen) = 0;
  // How long after a byte of a key its next byte may come.
  static constexpr int keyTailMilliseconds = 50;

 protected:
  ~Keyboard() = default;
};

}  // namespace quorvalist
