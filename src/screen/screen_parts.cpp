// The console set up for a terminal or a redirected standard output.
#include "screen/screen_parts.hpp"

namespace quorvalist {

namespace {

// A terminal that acts on no escape sequence (TERM=dumb) gets the screen's
// plain text, as a redirected standard output does, but with the board's
// bytes as glyphs; it still counts as a terminal for the key prompt.
bool drawnOn(TerminalCapabilities& capabilities) {
  return capabilities.outputIsTerminal() && !capabilities.terminalTraits().plain;
}

std::optional<GlyphTable> plainGlyphsFor(TerminalCapabilities& capabilities) {
  if (!capabilities.outputIsTerminal() || drawnOn(capabilities)) return std::nullopt;
  return terminalGlyphs(capabilities);
}

Display displayFor(TerminalCapabilities& capabilities) {
  if (!drawnOn(capabilities)) return Display(80, 25);
  const TerminalSize size = capabilities.terminalSize();
  return Display::forTerminal(size.columns, size.rows);
}

}  // namespace

Console::Console(StandardStreams& streams, TerminalModes& modes,
                 TerminalCapabilities& capabilities, Clock& clock, TerminalOpener openTerminal)
    : output_(streams),
      display_(displayFor(capabilities)),
      terminal_(drawnOn(capabilities) ? openTerminal(output_, modes, capabilities, clock) : nullptr),
      plainGlyphs_(plainGlyphsFor(capabilities)),
      screen_(display_, output_, terminal_.get(), terminal_ == nullptr,
              plainGlyphs_ ? &*plainGlyphs_ : nullptr),
      systemConsole_(display_, output_, terminal_.get()) {}

}  // namespace quorvalist
