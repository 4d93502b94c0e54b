// The running program itself, as the failure report sees it: where the
// host loaded it.
#pragma once

#include <cstdint>

namespace quorvalist {

class Process {
 public:
  // A 16-bit number for where the host loaded the program's code: the first
  // half of a failure place.
  virtual std::uint16_t codeSegment() = 0;

 protected:
  ~Process() = default;
};

}  // namespace quorvalist
