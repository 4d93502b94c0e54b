// The POSIX host's arithmetic trap: a SIGFPE raised by an instruction of the
// program is thrown there as an ArithmeticTrap (the handler is
// signal_handlers.cpp's arithmeticTrap).
#include "host/posix/host_parts.hpp"
#include "host/posix/signals.hpp"

namespace quorvalist {

void HostProcess::trapArithmetic() {
  posix::SignalNeeds needs;
  needs.arithmeticTrap = true;
  posix::setSignalHandlers(needs);
}

}  // namespace quorvalist
