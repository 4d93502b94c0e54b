// The POSIX host's standard handles: repaired at start, written to, and
// compared; the command line and the environment the program was given.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>

#include "host/host_system.hpp"
#include "host/posix/posix_host.hpp"

extern char** environ;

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

namespace {

// The standard handles that are a file of the board's: their writes are dropped.
volatile sig_atomic_t outputRefused = 0;
volatile sig_atomic_t errorRefused = 0;

}  // namespace

bool claimedByStandardHandle(int handle) {
  struct stat file {}, output {}, error {};
  if (::fstat(handle, &file) != 0 || !S_ISREG(file.st_mode)) return false;
  const bool isOutput = ::fstat(STDOUT_FILENO, &output) == 0 && sameFile(file, output);
  const bool isError = ::fstat(STDERR_FILENO, &error) == 0 && sameFile(file, error);
  if (isOutput) outputRefused = 1;
  if (isError) errorRefused = 1;
  return isOutput || isError;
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

void HostSystem::writeOutput(std::string_view bytes) {
  if (!posix::outputRefused) posix::writeTo(STDOUT_FILENO, bytes);
}

void HostSystem::writeError(std::string_view bytes) {
  if (!posix::errorRefused) posix::writeTo(STDERR_FILENO, bytes);
}

bool HostSystem::errorIsOutput() {
  return sameFile(STDOUT_FILENO, STDERR_FILENO);
}

std::string HostSystem::commandTail() { return tail_; }

const char* const* HostSystem::environment() { return environ; }

}  // namespace quorvalist
