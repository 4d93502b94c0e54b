// The POSIX host's standard handles: repaired at start, claimed by a file of
// the board's, written to, and compared.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/parts.hpp"
#include "host/posix/posix_host.hpp"

namespace quorvalist {

namespace posix {

std::size_t writeTo(int handle, std::string_view bytes, int* refusal) {
  if (refusal != nullptr) *refusal = 0;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = ::write(handle, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && refusal != nullptr) *refusal = errno;
    if (count <= 0) break;
    done += static_cast<std::size_t>(count);
  }
  return done;
}

void openStandardHandles() {
  for (int handle = 0; handle <= 2; ++handle) {
    if (::fcntl(handle, F_GETFD) >= 0 || errno != EBADF) continue;
    int placeholder = ::open("/dev/null", O_RDWR);
    // Without a null device any handle will hold the place; what is written
    // to it is lost, as a failed write to the standard output is.
    if (placeholder < 0) placeholder = ::open("/", O_RDONLY);
    if (placeholder >= 0 && placeholder != handle) {
      ::dup2(placeholder, handle);
      ::close(placeholder);
    }
  }
}

}  // namespace posix

void HostStreams::writeOutput(std::string_view bytes) {
  if (!outputClaimed_) posix::writeTo(STDOUT_FILENO, bytes);
}

void HostStreams::writeError(std::string_view bytes) {
  if (!errorClaimed_) posix::writeTo(STDERR_FILENO, bytes);
}

bool HostStreams::errorIsOutput() { return posix::sameFile(STDOUT_FILENO, STDERR_FILENO); }

bool HostStreams::claimedBy(int handle) {
  struct stat file {}, output {}, error {};
  if (::fstat(handle, &file) != 0 || !S_ISREG(file.st_mode)) return false;
  const bool isOutput = ::fstat(STDOUT_FILENO, &output) == 0 && posix::sameFile(file, output);
  const bool isError = ::fstat(STDERR_FILENO, &error) == 0 && posix::sameFile(file, error);
  if (isOutput) outputClaimed_ = true;
  if (isError) errorClaimed_ = true;
  return isOutput || isError;
}

}  // namespace quorvalist
