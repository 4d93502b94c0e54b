// The POSIX host's arithmetic trap: a SIGFPE raised by an instruction of the
// program is thrown there as an ArithmeticTrap.
#include <signal.h>

#include "host/arithmetic_trap.hpp"
#include "host/posix/parts.hpp"
#include "host/posix/posix_host.hpp"

namespace quorvalist {

namespace {

// A trap raised by an instruction of the program is synchronous: it strikes
// at an instruction of ours, never inside the allocator, so throwing (and
// allocating the exception) from here is safe. A SIGFPE that another
// process sent is no trap: it ends the program like any other.
void arithmeticTrap(int signal, siginfo_t* info, void*) {
  const int code = info != nullptr ? info->si_code : 0;
  switch (code) {
    case FPE_INTOVF:
      throw ArithmeticTrap{ArithmeticTrap::Kind::overflow};
    case FPE_INTDIV:
    case FPE_FLTDIV:
    case FPE_FLTOVF:
    case FPE_FLTUND:
    case FPE_FLTRES:
    case FPE_FLTINV:
    case FPE_FLTSUB:
      throw ArithmeticTrap{ArithmeticTrap::Kind::division};
    default:
      posix::endBySignal(signal);
  }
}

}  // namespace

void HostProcess::trapArithmetic() {
  posix::setSignalHandlers({{alternateStack_.get(), posix::alternateStackSize}, arithmeticTrap});
}

}  // namespace quorvalist
