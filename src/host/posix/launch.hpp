// What the POSIX host's launch of a command shares between the start on the
// standard handles (launch.cpp) and the start on a terminal of its own
// (command_terminal.cpp).
#pragma once

#include <sys/types.h>

#include <optional>

#include "host/launcher.hpp"
#include "host/waiting_screen.hpp"

namespace quorvalist::posix {

class CommandSignals;
class TerminalHold;

// How a failed start's errno counts: memory and processes, or a refusal.
Launch launchFailure(int error);
// Waits for `child` to end and takes its wait status; false when it is no
// child to wait for.
bool reap(pid_t child, int& status);
// How a program ended, from its wait status.
Launched endOf(int status);
// Runs the program on a pseudo-terminal of the screen's size and relays
// between it and the user's terminal (held by `hold`) until the program
// has ended, `signals` following it. Nothing (no value) when no
// pseudo-terminal could be had.
std::optional<Launched> runOnOwnTerminal(const char* path, char* const* argv, WaitingScreen& screen,
                                         TerminalHold& hold, CommandSignals& signals);

}  // namespace quorvalist::posix
