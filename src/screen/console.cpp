// The console set up for a terminal or a redirected standard output.
#include "screen/console.hpp"

namespace quorvalist {

namespace {

// A terminal that acts on no escape sequence (TERM=dumb) gets the screen's
// plain text, as a redirected standard output does, but with the board's
// bytes as glyphs; it still counts as a terminal for the key prompt.
bool drawnOn(TerminalCapabilities& terminal) {
  return terminal.outputIsTerminal() && !terminal.terminalTraits().plain;
}

std::optional<GlyphTable> plainGlyphsFor(TerminalCapabilities& terminal) {
  if (!terminal.outputIsTerminal() || drawnOn(terminal)) return std::nullopt;
  return terminalGlyphs(terminal);
}

Display displayFor(TerminalCapabilities& terminal) {
  if (!drawnOn(terminal)) return Display(80, 25);
  const TerminalSize size = terminal.terminalSize();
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
