// The print step's hand-over of the screen around the command interpreter.
#include "run/print_step.hpp"

namespace quorvalist {

namespace {

// While alive, the screen is the command's: handed over now, taken back on
// every path out.
class ScreenHandedOver {
 public:
  explicit ScreenHandedOver(TextScreen& screen) : screen_(screen) { screen_.handOver(); }
  ~ScreenHandedOver() { screen_.takeBack(); }
  ScreenHandedOver(const ScreenHandedOver&) = delete;
  ScreenHandedOver& operator=(const ScreenHandedOver&) = delete;

 private:
  TextScreen& screen_;
};

}  // namespace

std::string PrintStep::run(std::string_view command) {
  const CommandShell::Call call = shell_.prepare(command);
  // DOS's memory resize before the command has no counterpart here: the
  // interpreter is a process with memory of its own.
  output_.flush();
  Launched launched;
  {
    ScreenHandedOver handedOver(screen_);
    launched = shell_.run(call, commandScreen_);
  }
  return CommandShell::outcome(call, launched);
}

}  // namespace quorvalist
