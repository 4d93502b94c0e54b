// The text screen whose bytes land in the Display's cells, which a terminal
// shows in frames: the screen at a terminal that is drawn on.
#pragma once

#include <string_view>

#include "screen/display.hpp"
#include "screen/standard_output.hpp"
#include "screen/terminal.hpp"
#include "screen/text_screen.hpp"

namespace quorvalist {

class DisplayScreen final : public TextScreen {
 public:
  // `terminal` shows the display; null when nothing is drawn (a test's
  // screen, which keeps the display alone).
  DisplayScreen(Display& display, StandardOutput& output, Terminal* terminal)
      : TextScreen(display, output, terminal) {}

  void writeChar(char byte) override;
  void writeChars(std::string_view bytes) override;
  void endLine() override;

 private:
  int textColumn() const override { return column_; }
  void store(char byte);
  void control(unsigned char byte);
};

}  // namespace quorvalist
