// The screen model over arbitrary byte streams, cursor moves and colours,
// checking its invariants after every operation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/run_error.hpp"
#include "screen/display.hpp"
#include "screen/display_screen.hpp"
#include "screen/redirected_screen.hpp"
#include "screen/standard_output.hpp"
#include "screen/text_screen.hpp"
#include "support/fake_host.hpp"

namespace {

std::vector<quorvalist::Cell> rowOf(const quorvalist::Display& display, int row) {
  std::vector<quorvalist::Cell> cells;
  for (int column = 1; column <= display.width(); ++column) cells.push_back(display.cell(row, column));
  return cells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static constexpr int heights[] = {25, 43, 50, 25};
  const int width = data[0] & 1 ? 40 : 80;
  const int height = heights[(data[0] >> 1) & 3];
  const bool redirected = data[0] & 8;

  quorvalist::testing::FakeStreams streams;
  quorvalist::Display display(width, height);
  quorvalist::StandardOutput output(streams);
  std::unique_ptr<quorvalist::TextScreen> made;
  if (redirected) {
    made = std::make_unique<quorvalist::RedirectedScreen>(display, output);
  } else {
    made = std::make_unique<quorvalist::DisplayScreen>(display, output, nullptr);
  }
  quorvalist::TextScreen& screen = *made;
  const std::size_t cells = static_cast<std::size_t>(width * height);

  std::size_t at = 1;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  while (at < size) {
    const std::uint8_t op = next();
    const bool startsAboveLastRow = screen.cursorRow() < height;
    const std::vector<quorvalist::Cell> lastRow = rowOf(display, height);
    bool mayTouchLastRow = true;
    try {
      switch (op % 8) {
        case 0:
        case 1: {
          const std::size_t length = std::min<std::size_t>(next(), size - std::min(at, size));
          const std::string bytes(reinterpret_cast<const char*>(data + at), length);
          at += length;
          // Only a clear (byte 12) or a cursor already on row H writes row H.
          mayTouchLastRow = !startsAboveLastRow || bytes.find('\x0c') != std::string::npos;
          if (op % 8 == 0) {
            screen.writeText(bytes);
          } else {
            screen.writeChars(bytes);
          }
          break;
        }
        case 2:
          mayTouchLastRow = !startsAboveLastRow || op == 12;
          screen.writeChar(static_cast<char>(op));
          break;
        case 3:
          mayTouchLastRow = false;
          screen.endLine();
          break;
        case 4:
          mayTouchLastRow = false;
          screen.placeCursor(static_cast<std::int16_t>(next() - 100), static_cast<std::int16_t>(next() - 100));
          break;
        case 5:
          mayTouchLastRow = false;
          screen.setForeground(static_cast<std::int16_t>(static_cast<std::int8_t>(next())));
          break;
        case 6:
          screen.clear();
          break;
        case 7:
          mayTouchLastRow = false;
          screen.followConsoleLineEnd();
          break;
      }
    } catch (const quorvalist::RunError& error) {
      if (error.number() != 5) std::abort();
    }
    if (screen.cursorRow() < 1 || screen.cursorRow() > height) std::abort();
    if (screen.cursorColumn() < 1 || screen.cursorColumn() > width + 1) std::abort();
    if (display.width() != width || display.height() != height) std::abort();
    if (static_cast<std::size_t>(display.width() * display.height()) != cells) std::abort();
    if ((!mayTouchLastRow || redirected) && op % 8 != 6 && rowOf(display, height) != lastRow) {
      std::abort();
    }
  }
  return 0;
}
