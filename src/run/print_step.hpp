// The print step: the screen handed over to the command interpreter, the
// command run, the screen taken back.
#pragma once

#include <string>
#include <string_view>

#include "command/command_shell.hpp"
#include "host/launcher.hpp"
#include "host/waiting_screen.hpp"
#include "screen/standard_output.hpp"
#include "screen/text_screen.hpp"

namespace quorvalist {

class PrintStep {
 public:
  // `commandScreen` shows what the command writes on a terminal of its own;
  // null: it inherits the standard handles.
  PrintStep(Launcher& launcher, TextScreen& screen, StandardOutput& output,
            WaitingScreen* commandScreen)
      : shell_(launcher), screen_(screen), output_(output), commandScreen_(commandScreen) {}

  // Runs `command` through the command interpreter, with the screen handed
  // over while it runs, and gives the line that tells how it fared, as
  // CommandShell::outcome does. Throws 5 "Illegal function call" for a
  // command over 124 characters before anything else happens; a start that
  // failed throws after the screen is taken back.
  std::string run(std::string_view command);

 private:
  CommandShell shell_;
  TextScreen& screen_;
  StandardOutput& output_;
  WaitingScreen* commandScreen_;
};

}  // namespace quorvalist
