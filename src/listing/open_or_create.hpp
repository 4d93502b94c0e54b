// Opening a file of the board that may not be there yet: the one way both
// of the run's files are opened.
#pragma once

#include <cstdint>

#include "host/files.hpp"

namespace quorvalist {

// A step's failure number for a host fault.
using FailureOf = std::uint8_t (*)(HostFault fault);

// Opens `name` as an existing file with `access`. When it is not there, it
// is created empty and opened again the same way: a created handle is
// write-only. Throws the RunError that `openFailure` gives for a failed
// open (or the close of the created handle), and that `createFailure`
// gives for a failed create; a symbolic link that the host refused in a
// folder other users may write is 70 for both. Gives the handle.
int openOrCreate(Files& files, const char* name, Access access, FailureOf openFailure,
                 FailureOf createFailure);

}  // namespace quorvalist
