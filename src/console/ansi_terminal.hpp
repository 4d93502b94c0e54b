// Mirrors a Display onto the terminal on the standard output with ECMA-48 /
// xterm sequences: each frame sends only the cells that differ from what the
// terminal already shows, every byte as its code page 437 glyph.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/display.hpp"
#include "console/standard_output.hpp"
#include "console/system.hpp"
#include "console/terminal.hpp"

namespace quorvalist {

class AnsiTerminal final : public Terminal {
 public:
  AnsiTerminal(StandardOutput& output, System& system);
  AnsiTerminal(const AnsiTerminal&) = delete;
  AnsiTerminal& operator=(const AnsiTerminal&) = delete;
  // Gives the terminal back (cursor, colours, line wrapping) if finish did not.
  ~AnsiTerminal() override;

  // Sends a frame now: the changed cells, then the cursor.
  void present(const Display& display) override;
  // Sends a frame when the last one is at least a frame's time old.
  void presentWhenDue(const Display& display) override;
  // Sends a frame, then the bell.
  void beep(const Display& display) override;
  // The last frame; the cursor is left where the display has it, visible,
  // with colours reset and line wrapping on.
  void finish(const Display& display) override;

  // Before a command runs: the last frame, then the terminal as the user
  // had it (colours reset, wrapping on, echo back) with the cursor shown
  // where the display has it, in the display's cursor shape.
  void handOver(const Display& display) override;
  // After the command: asks the terminal where the command left its cursor
  // and records that in the display; hides the cursor and holds echo again.
  void takeBack(Display& display) override;

  // How long takeBack waits for the terminal's cursor position report.
  static constexpr int cursorReportMilliseconds = 250;

  // The SGR sequence of an attribute byte: PC colours mapped onto the ANSI
  // order, blink as SGR 5.
  static std::string colourSequence(std::uint8_t attribute);

 private:
  void start();
  void moveTo(int row, int column);

  StandardOutput& output_;
  System& system_;
  TerminalSize size_;
  bool started_ = false;
  bool finished_ = false;
  std::vector<Cell> shown_;  // what the terminal shows, width x height of the display
  bool shownValid_ = false;  // false: the terminal's content is unknown
  int shownWidth_ = 0;
  int shownHeight_ = 0;
  int row_ = 0;     // where the terminal's cursor is; 0: unknown
  int column_ = 0;
  int attribute_ = -1;  // the colours in force; -1: unknown
  bool cursorShown_ = true;
  std::int64_t lastFrame_ = 0;
  std::string frame_;
};

}  // namespace quorvalist
