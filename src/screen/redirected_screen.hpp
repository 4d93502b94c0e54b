// The text screen whose bytes go to a redirected standard output, a file or
// a pipe, unchanged: lines end in CR LF, and nothing else is added.
#pragma once

#include <string_view>

#include "screen/display.hpp"
#include "screen/standard_output.hpp"
#include "screen/text_screen.hpp"

namespace quorvalist {

class RedirectedScreen final : public LineScreen {
 public:
  RedirectedScreen(Display& display, StandardOutput& output) : LineScreen(display, output) {}

  // As LineScreen's, without its turn through writeRun for a byte that is
  // written as it is.
  [[gnu::hot]] void writeChar(char byte) override {
    activate();
    if (const auto value = static_cast<unsigned char>(byte); value < 9 || value > 13) {
      output_.write(byte);
      ++outputColumn_;
      return;
    }
    writeRun(std::string_view(&byte, 1));
  }
  [[gnu::hot]] void writeChars(std::string_view bytes) override {
    activate();
    writeRun(bytes);
  }
  [[gnu::hot]] void writePlainLine(std::string_view text) override {
    activate();
    // The fit rule of writeText; the line end that follows sets the
    // column to 1 whatever the text counted.
    const int column = outputColumn_;
    if (column != 1 && (text.size() > 255 || static_cast<int>(text.size()) > width_ - column + 1)) endLine();
    output_.write(text);
    endLine();
  }

 private:
  // The bytes as they are; LF and CR each become CR LF. The column counts
  // every byte; a tab counts as the spaces a reader's screen shows for it,
  // 11 and 12 start the count again.
  void writeRun(std::string_view bytes) override;
};

}  // namespace quorvalist
