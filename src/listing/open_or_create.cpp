// Opening a board file, creating it empty first when it is not there.
#include "listing/open_or_create.hpp"

#include "core/run_error.hpp"

namespace quorvalist {

// Tries a plain open first and turns to createFile only on notFound, so any other fault goes
// straight to the check at the end.
int openOrCreate(Files& files, const char* name, Access access, FailureOf openFailure,
                 FailureOf createFailure) {
  FileResult opened = files.openFile(name, access);
  if (opened.fault == HostFault::notFound) {
    const FileResult created = files.createFile(name);
    if (created.fault != HostFault::none) throw RunError(createFailure(created.fault));
    if (const HostFault closed = files.closeFile(created.handle); closed != HostFault::none) {
      throw RunError(openFailure(closed));
    }
    opened = files.openFile(name, access);
  }
  // Judges whichever open ran last: a notFound from the second one throws as well, with no further
  // create.
  if (opened.fault != HostFault::none) throw RunError(openFailure(opened.fault));
  return opened.handle;
}

}  // namespace quorvalist
