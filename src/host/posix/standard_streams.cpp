// The POSIX host's standard handles: claimed by a file of the board's,
// written to, and compared.
#include <sys/stat.h>
#include <unistd.h>

#include "host/posix/descriptor.hpp"
#include "host/posix/host_parts.hpp"
#include "host/posix/signal_handlers.hpp"

namespace quorvalist {

// Bytes go straight to the standard descriptors until claimedBy finds that a regular file is the
// same file as one of them; from then on writes to that stream are silently dropped.
void HostStreams::writeOutput(std::string_view bytes) {
  if (!outputClaimed_) posix::writeTo(STDOUT_FILENO, bytes);
}

void HostStreams::writeError(std::string_view bytes) {
  if (!errorClaimed_) posix::writeTo(STDERR_FILENO, bytes);
}

bool HostStreams::errorIsOutput() { return posix::sameFile(STDOUT_FILENO, STDERR_FILENO); }

bool HostStreams::claimedBy(int handle) {
  struct stat file {}, output {}, error {};
  // A terminal, pipe or /dev/null never claims a stream, so messages still reach it.
  if (::fstat(handle, &file) != 0 || !S_ISREG(file.st_mode)) return false;
  // A closed standard handle fails fstat and counts as no match, its zeroed struct never compared.
  const bool isOutput = ::fstat(STDOUT_FILENO, &output) == 0 && posix::sameFile(file, output);
  const bool isError = ::fstat(STDERR_FILENO, &error) == 0 && posix::sameFile(file, error);
  // With both streams redirected to one file, a single call sets both flags; a later non-matching
  // call clears neither.
  if (isOutput) outputClaimed_ = true;
  if (isError) errorClaimed_ = true;
  return isOutput || isError;
}

}  // namespace quorvalist
