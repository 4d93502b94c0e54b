// Finding the interpreter shipped with the program: beside the program or
// in its libexec folder, and only where no other user can change it.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host_system.hpp"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace quorvalist {

namespace {

// Only a file that no user but its owner and root can change, owned by root
// or by the user running the program, in directories that no other user can
// change, runs as the program's own interpreter. A sticky directory of
// root's, such as /tmp, lets no other user rename or remove what is not
// theirs.
bool trustworthy(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return false;
  struct stat file {};
  if (::stat(resolved, &file) != 0 || !S_ISREG(file.st_mode) || ::access(resolved, X_OK) != 0) {
    return false;
  }
  const uid_t user = ::geteuid();
  const auto ownedWell = [&](const struct stat& status) {
    return status.st_uid == 0 || status.st_uid == user;
  };
  if (!ownedWell(file) || (file.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  // Every directory from the file's own up to the root.
  const std::string_view real(resolved);
  for (std::size_t end = real.find_last_of('/'); end != std::string_view::npos;
       end = end == 0 ? std::string_view::npos : real.find_last_of('/', end - 1)) {
    const std::string directory(real.substr(0, end == 0 ? 1 : end));
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0 || !ownedWell(status)) return false;
    const bool othersWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && !((status.st_mode & S_ISVTX) != 0 && status.st_uid == 0)) return false;
  }
  return true;
}

// The executable's resolved real path, or empty where the host does not
// tell it (no /proc). Never the name the program was started by, which
// anyone can choose.
std::string executablePath() {
#if defined(__APPLE__)
  char buffer[PATH_MAX];
  std::uint32_t size = sizeof buffer;
  char resolved[PATH_MAX];
  if (::_NSGetExecutablePath(buffer, &size) == 0 && ::realpath(buffer, resolved) != nullptr) {
    return resolved;
  }
  return {};
#else
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0 || buffer[0] != '/') return {};
  return std::string(buffer, static_cast<std::size_t>(length));
#endif
}

}  // namespace

std::string HostSystem::defaultInterpreter() {
  // No DOS-like interpreter here: the program ships its own, built beside
  // the program and installed in libexec/quorvalist/. It is found from
  // where the program really lies, never from the current directory or the
  // PATH.
  const std::string program = executablePath();
  if (!program.empty()) {
    const std::string directory = program.substr(0, program.find_last_of('/') + 1);
    for (const std::string& candidate :
         {directory + "quorvalist-command", directory + QUORVALIST_INTERPRETER_FROM_BIN}) {
      if (trustworthy(candidate)) return candidate;
    }
  }
  // Where the program's path cannot be known: where it was installed to.
  const std::string installed = QUORVALIST_INTERPRETER;
  return trustworthy(installed) ? installed : std::string();
}

}  // namespace quorvalist
