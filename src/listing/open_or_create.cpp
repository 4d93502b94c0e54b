// Opening a board file, creating it empty first when it is not there.
#include "listing/open_or_create.hpp"

#include "core/run_error.hpp"

namespace quorvalist {

namespace {

// A link that another user may have planted where a board file belongs is
// refused as a file that another program holds would be, by either file's
// step: its target, whatever it is, stays untouched.
[[noreturn]] void fail(HostFault fault, FailureOf stepFailure) {
  throw RunError(fault == HostFault::sharedFolderLink ? 70 : stepFailure(fault));
}

}  // namespace

int openOrCreate(Files& files, const char* name, Access access, FailureOf openFailure,
                 FailureOf createFailure) {
  FileResult opened = files.openFile(name, access);
  if (opened.fault == HostFault::notFound) {
    const FileResult created = files.createFile(name);
    if (created.fault != HostFault::none) fail(created.fault, createFailure);
    if (const HostFault closed = files.closeFile(created.handle); closed != HostFault::none) {
      fail(closed, openFailure);
    }
    opened = files.openFile(name, access);
  }
  if (opened.fault != HostFault::none) fail(opened.fault, openFailure);
  return opened.handle;
}

}  // namespace quorvalist
