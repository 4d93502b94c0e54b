// The screen's parts for a terminal or a redirected standard output.
#include "screen/screen_parts.hpp"

#include <utility>

namespace quorvalist {

namespace {

std::optional<GlyphTable> plainGlyphsFor(TerminalCapabilities& capabilities, bool drawn) {
  if (drawn || !capabilities.outputIsTerminal()) return std::nullopt;
  return terminalGlyphs(capabilities);
}

Display displayFor(TerminalCapabilities& capabilities, bool drawn) {
  if (!drawn) return Display(80, 25);
  const TerminalSize size = capabilities.terminalSize();
  return Display::forTerminal(size.columns, size.rows);
}

}  // namespace

bool ScreenParts::drawsOn(TerminalCapabilities& capabilities) {
  return capabilities.outputIsTerminal() && !capabilities.terminalTraits().plain;
}

ScreenParts::ScreenParts(StandardOutput& output, TerminalCapabilities& capabilities,
                         std::unique_ptr<Terminal> terminal)
    : display_(displayFor(capabilities, terminal != nullptr)),
      terminal_(std::move(terminal)),
      plainGlyphs_(plainGlyphsFor(capabilities, terminal_ != nullptr)),
      screen_(display_, output, terminal_.get(), terminal_ == nullptr,
              plainGlyphs_ ? &*plainGlyphs_ : nullptr),
      systemConsole_(display_, output, terminal_.get()) {}

}  // namespace quorvalist
