// The text screen whose bytes go to a terminal that acts on no escape
// sequence (TERM=dumb): written line by line, each byte as its glyph, and
// only the bell, CR and LF as control bytes.
#pragma once

#include <string_view>

#include "screen/code_page.hpp"
#include "screen/display.hpp"
#include "screen/standard_output.hpp"
#include "screen/text_screen.hpp"

namespace quorvalist {

class PlainScreen final : public LineScreen {
 public:
  // `glyphs`: what the terminal is sent for each byte.
  PlainScreen(Display& display, StandardOutput& output, const GlyphTable& glyphs)
      : LineScreen(display, output), glyphs_(glyphs) {}

 private:
  void writeRun(std::string_view bytes) override;

  const GlyphTable glyphs_;
};

}  // namespace quorvalist
