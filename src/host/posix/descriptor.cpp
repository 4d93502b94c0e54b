// Which file or terminal two descriptors are.
#include "host/posix/descriptor.hpp"

namespace quorvalist::posix {

bool sameFile(int handle, int other) {
  struct stat one {}, two {};
  // A handle that fstat rejects matches nothing, not even itself.
  return ::fstat(handle, &one) == 0 && ::fstat(other, &two) == 0 && sameFile(one, two);
}

bool sameTerminal(int a, int b) {
  struct stat first {}, second {};
  // st_rdev names the device itself, so two separate nodes for one terminal still match.
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
         first.st_rdev == second.st_rdev;
}

}  // namespace quorvalist::posix
