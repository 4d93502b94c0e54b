// The running program itself: where the host loaded it, the command tail it
// was given, and its arithmetic trap.
#pragma once

#include <cstdint>
#include <string>

namespace quorvalist {

class Process {
 public:
  // A 16-bit number for where the host loaded the program's code: the first
  // half of a failure place.
  virtual std::uint16_t codeSegment() = 0;

  // From now on an arithmetic trap (SIGFPE raised by an instruction of the
  // program, or a Win32 integer divide exception) throws an ArithmeticTrap
  // at the trapping instruction: a division, or an overflow for a POSIX
  // integer-overflow trap. Code that can trap must be built with
  // -fnon-call-exceptions.
  virtual void trapArithmetic() = 0;
  // The text after the program's name. A POSIX host hands the arguments
  // over already split, so they are joined by single spaces; a Win32 host
  // keeps the command line whole, and the tail is taken from it as typed.
  virtual std::string commandTail() = 0;

 protected:
  ~Process() = default;
};

}  // namespace quorvalist
