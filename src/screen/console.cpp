// The console set up for a terminal or a redirected standard output.
#include "screen/console.hpp"

namespace quorvalist {

namespace {

Display displayFor(System& system) {
  if (!system.outputIsTerminal()) return Display(80, 25);
  const TerminalSize size = system.terminalSize();
  return Display::forTerminal(size.columns, size.rows);
}

}  // namespace

Console::Console(System& system, TerminalOpener openTerminal)
    : system_(system),
      output_(system),
      display_(displayFor(system)),
      terminal_(system.outputIsTerminal() ? openTerminal(system, output_) : nullptr),
      screen_(display_, output_, terminal_.get(), !system.outputIsTerminal()),
      systemConsole_(display_, output_, terminal_.get()) {}

}  // namespace quorvalist
