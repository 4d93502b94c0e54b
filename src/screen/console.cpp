// The console set up for a terminal or a redirected standard output.
#include "screen/console.hpp"

namespace quorvalist {

namespace {

// A terminal that acts on no escape sequence (TERM=dumb) gets the screen's
// plain text, as a redirected standard output does, but with the board's
// bytes as glyphs; it still counts as a terminal for the key prompt.
bool drawnOn(System& system) { return system.outputIsTerminal() && !system.terminalTraits().plain; }

std::optional<GlyphTable> plainGlyphsFor(System& system) {
  if (!system.outputIsTerminal() || drawnOn(system)) return std::nullopt;
  return terminalGlyphs(system);
}

Display displayFor(System& system) {
  if (!drawnOn(system)) return Display(80, 25);
  const TerminalSize size = system.terminalSize();
  return Display::forTerminal(size.columns, size.rows);
}

}  // namespace

Console::Console(System& system, TerminalOpener openTerminal)
    : system_(system),
      output_(system),
      display_(displayFor(system)),
      terminal_(drawnOn(system) ? openTerminal(output_, system, system, system) : nullptr),
      plainGlyphs_(plainGlyphsFor(system)),
      screen_(display_, output_, terminal_.get(), terminal_ == nullptr,
              plainGlyphs_ ? &*plainGlyphs_ : nullptr),
      systemConsole_(display_, output_, terminal_.get()) {}

}  // namespace quorvalist
