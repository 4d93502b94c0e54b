// The print step's hand-over of the screen around the command interpreter.
#include "run/print_step.hpp"

namespace quorvalist {

std::string PrintStep::run(std::string_view command) {
  const CommandShell::Call call = shell_.prepare(command);
  // Giving memory back to the system has no counterpart here: the
  // interpreter is a process with memory of its own.
  output_.flush();
  screen_.handOver();
  const Launched launched = shell_.run(call, commandScreen_);
  screen_.takeBack();
  return CommandShell::outcome(call, launched);
}

}  // namespace quorvalist
