// What an arithmetic trap throws, at the trapping instruction, once
// HostProcess::trapArithmetic is in force: the host's account of the fault,
// which the run turns into a failure of its own.
#pragma once

#include <cstdint>

namespace quorvalist {

struct ArithmeticTrap {
  enum class Kind : std::uint8_t {
    division,  // a division by zero, or a quotient too large for its type
    overflow,  // an integer-overflow trap
  };
  Kind kind = Kind::division;
};

}  // namespace quorvalist
