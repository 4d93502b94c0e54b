// The screen's parts for a terminal or a redirected standard output.
#include "screen/screen_parts.hpp"

#include <utility>

#include "screen/code_page.hpp"
#include "screen/display_screen.hpp"
#include "screen/plain_screen.hpp"
#include "screen/redirected_screen.hpp"

namespace quorvalist {

namespace {

// The text screen of the display, or of the standard output that is not
// drawn on: a terminal that takes plain text gets the board's bytes as the
// glyphs it can show, a file or pipe the bytes themselves.
std::unique_ptr<TextScreen> textScreenFor(Display& display, StandardOutput& output,
                                          TerminalCapabilities& capabilities, Terminal* terminal) {
  if (terminal != nullptr) return std::make_unique<DisplayScreen>(display, output, terminal);
  if (capabilities.outputIsTerminal()) {
    return std::make_unique<PlainScreen>(display, output, terminalGlyphs(capabilities));
  }
  return std::make_unique<RedirectedScreen>(display, output);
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
      screen_(textScreenFor(display_, output, capabilities, terminal_.get())),
      systemConsole_(display_, output, terminal_.get()) {}

}  // namespace quorvalist
