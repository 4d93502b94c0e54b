// The POSIX host's errno values as the program's fault classes.
#pragma once

#include "core/host_fault.hpp"

namespace quorvalist::posix {

// The one place where errno values become fault classes (see
// core/host_fault.hpp), for an answer to `call`.
HostFault classify(int error, HostCall call);

}  // namespace quorvalist::posix
