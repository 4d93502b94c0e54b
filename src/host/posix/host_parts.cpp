// The POSIX host's parts as one bundle, and the terminal's modes as the
// hold keeps them.
#include "host/posix/host_parts.hpp"

#include "host/posix/terminal_hold.hpp"

namespace quorvalist {

// DOS's system-version checks at the start have no counterpart here: every
// POSIX host has the file access modes they guard. Nor has DOS's break
// checking: Ctrl+C keeps its usual effect, and the terminal is given back
// on it.
HostParts::HostParts(int argc, char** argv)
    : hold_(std::make_unique<posix::TerminalHold>()),
      process(argc, argv),
      files(streams),
      modes(*hold_),
      capabilities(*hold_),
      keyboard(*hold_),
      launcher(*hold_) {}

HostParts::~HostParts() = default;

void HostTerminalModes::holdTerminal(std::string_view giveBack, std::string_view takeAgain) {
  hold_.begin(giveBack, takeAgain);
}

void HostTerminalModes::releaseTerminal() { hold_.end(); }

bool HostTerminalModes::terminalDisturbed() { return hold_.disturbed(); }

}  // namespace quorvalist
