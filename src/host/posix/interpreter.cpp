// Finding the interpreter shipped with the program: beside the program or
// in its libexec folder, and only where no other user can change it.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_system.hpp"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace quorvalist {

namespace {

bool ownedWell(const struct stat& status) { return status.st_uid == 0 || status.st_uid == ::geteuid(); }

bool othersWrite(const struct stat& folder) { return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// A folder that no other user can change: owned by root or by the user, and
// writable by no one else, unless it is a sticky folder of root's, such as
// /tmp, where no other user can rename or remove what is not theirs.
bool folderSafe(const struct stat& folder) {
  if (!S_ISDIR(folder.st_mode) || !ownedWell(folder)) return false;
  return !othersWrite(folder) || ((folder.st_mode & S_ISVTX) != 0 && folder.st_uid == 0);
}

// Every folder on the way to `path` as it is written is safe, and no
// symbolic link on the way, the last name's included, stands in a folder
// that others can write: there its owner could swap it for another.
bool pathSafe(const std::string& path) {
  struct stat folder {};
  if (path.empty() || path[0] != '/' || ::stat("/", &folder) != 0 || !folderSafe(folder)) return false;
  std::string prefix;
  for (std::size_t at = 1; at < path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string_view name(path.data() + at, end - at);
    at = end + 1;
    if (name.empty() || name == ".") continue;
    prefix.append("/").append(name);
    struct stat entry {};
    if (::lstat(prefix.c_str(), &entry) != 0) return false;
    if (S_ISLNK(entry.st_mode) && othersWrite(folder)) return false;
    if (end < path.size() && (::stat(prefix.c_str(), &folder) != 0 || !folderSafe(folder))) return false;
  }
  return true;
}

// The real path of `path` when it may run as the program's own interpreter:
// both the name as written and the real path pass pathSafe, and the file is
// one that no user but its owner and root can change, owned by root or by
// the user running the program. It is run by that real path, so no link
// swapped afterwards changes what runs.
std::optional<std::string> trustworthy(const std::string& path) {
  if (!pathSafe(path)) return std::nullopt;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  struct stat file {};
  if (::stat(resolved, &file) != 0 || !S_ISREG(file.st_mode) || ::access(resolved, X_OK) != 0) {
    return std::nullopt;
  }
  if (!ownedWell(file) || (file.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::nullopt;
  if (!pathSafe(resolved)) return std::nullopt;
  return std::string(resolved);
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
      if (const std::optional<std::string> real = trustworthy(candidate)) return *real;
    }
  }
  // Where the program's path cannot be known: where it was installed to.
  return trustworthy(QUORVALIST_INTERPRETER).value_or(std::string());
}

}  // namespace quorvalist
