// Opening a board file, creating it empty first when it is not there.
#include "listing/open_or_create.hpp"

#include "core/run_error.hpp"

namespace quorvalist {

int openOrCreate(Files& system, const char* name, Access access, FailureOf openFailure,
                 FailureOf createFailure) {
  FileResult opened = system.openFile(name, access);
  if (opened.fault == HostFault::notFound) {
    const FileResult created = system.createFile(name);
    if (created.fault != HostFault::none) throw RunError(createFailure(created.fault));
    if (const HostFault closed = system.closeFile(created.handle); closed != HostFault::none) {
      throw RunError(openFailure(closed));
    }
    opened = system.openFile(name, access);
  }
  if (opened.fault != HostFault::none) throw RunError(openFailure(opened.fault));
  return opened.handle;
}

}  // namespace quorvalist
