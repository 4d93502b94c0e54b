// The screen model over arbitrary byte streams, cursor moves and colours,
// checking its invariants after every operation, and the redirected text
// against a model that takes one byte at a time.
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

// Copies the cells, columns counted from 1, so that the row can be compared with itself after an
// operation.
std::vector<quorvalist::Cell> rowOf(const quorvalist::Display& display, int row) {
  std::vector<quorvalist::Cell> cells;
  for (int column = 1; column <= display.width(); ++column) cells.push_back(display.cell(row, column));
  return cells;
}

// The redirected text as a model that takes one byte at a time has it: the
// bytes as they are, LF and CR each as CR LF; the column counts every byte
// in 8 bits, a tab to the next of every eighth column, 10 to 13 back to 1.
struct RedirectedModel {
  std::string text;
  std::uint8_t column = 1;

  void put(char byte) {
    switch (static_cast<unsigned char>(byte)) {
      case 10:
      case 13:
        lineEnd();
        return;
      case 9:
        text += byte;
        column = static_cast<std::uint8_t>(((column - 1U) / 8 + 1) * 8 + 1);
        return;
      case 11:
      case 12:
        text += byte;
        column = 1;
        return;
      default:
        text += byte;
        ++column;
    }
  }
  void chars(const std::string& bytes) {
    for (char byte : bytes) put(byte);
  }
  void fitted(const std::string& bytes, int width) {
    if (column != 1 && (bytes.size() > 255 || static_cast<int>(bytes.size()) > width - column + 1)) lineEnd();
    chars(bytes);
  }
  void lineEnd() {
    text += "\r\n";
    column = 1;
  }
};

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
  RedirectedModel model;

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
            model.fitted(bytes, width);
          } else {
            screen.writeChars(bytes);
            model.chars(bytes);
          }
          break;
        }
        case 2:
          mayTouchLastRow = !startsAboveLastRow || op == 12;
          screen.writeChar(static_cast<char>(op));
          model.put(static_cast<char>(op));
          break;
        case 3:
          mayTouchLastRow = false;
          screen.endLine();
          model.lineEnd();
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
    if (redirected && static_cast<quorvalist::RedirectedScreen&>(screen).outputColumn() != model.column) {
      std::abort();
    }
  }
  // What reached the standard output is the model's text, byte for byte.
  output.flush();
  if (redirected && streams.output != model.text) std::abort();
  return 0;
}
