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
#include <utility>
#include <vector>

#include "host/posix/host_parts.hpp"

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

// Every folder of the real path `path` is safe.
bool pathSafe(const std::string& path) {
  struct stat folder {};
  if (path.empty() || path[0] != '/' || ::stat("/", &folder) != 0 || !folderSafe(folder)) return false;
  for (std::size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1)) {
    if (::stat(path.substr(0, end).c_str(), &folder) != 0 || !folderSafe(folder)) return false;
  }
  return true;
}

// The names of `path`, last first, without empty names and ".".
void pushNames(std::string_view path, std::vector<std::string>& names) {
  std::vector<std::string> found;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(at, end - at);
    if (!name.empty() && name != ".") found.emplace_back(name);
    at = end + 1;
  }
  names.insert(names.end(), found.rbegin(), found.rend());
}

// As many links as the kernel follows for one name.
constexpr int mostLinks = 40;

// The real path of `path`, followed one name and one link at a time as the
// kernel follows it: every folder entered on the way must be safe, and
// every symbolic link must stand in a folder that no one else can write,
// sticky or not, as there its owner could re-point it. A relative target
// goes on from the folder of the link that holds it. Nothing when any
// step fails, or after more than 40 links.
std::optional<std::string> followed(const std::string& path) {
  struct stat root {};
  if (path.empty() || path[0] != '/' || ::stat("/", &root) != 0 || !folderSafe(root)) return std::nullopt;
  std::vector<std::string> names;
  pushNames(path, names);
  std::string real;  // empty: the root
  struct stat folder = root;  // the folder that `real` names
  int links = 0;
  while (!names.empty()) {
    const std::string name = std::move(names.back());
    names.pop_back();
    if (name == "..") {
      // `real` holds no link, so its parent is the folder entered before it.
      real.erase(real.empty() ? 0 : real.rfind('/'));
      if (::stat(real.empty() ? "/" : real.c_str(), &folder) != 0) return std::nullopt;
      continue;
    }
    const std::string next = real + "/" + name;
    struct stat entry {};
    if (::lstat(next.c_str(), &entry) != 0) return std::nullopt;
    if (S_ISLNK(entry.st_mode)) {
      if (++links > mostLinks || othersWrite(folder)) return std::nullopt;
      char target[PATH_MAX];
      const ssize_t length = ::readlink(next.c_str(), target, sizeof target);
      if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
      if (target[0] == '/') {
        real.clear();
        folder = root;
      }
      pushNames(std::string_view(target, static_cast<std::size_t>(length)), names);
      continue;
    }
    if (!names.empty()) {
      // A folder on the way.
      if (!folderSafe(entry)) return std::nullopt;
      folder = entry;
    }
    real = next;
  }
  if (real.empty()) return std::nullopt;
  return real;
}

// The real path of `path` when it may run as the program's own interpreter:
// every link and folder on the way passes `followed`, every folder of the
// real path passes pathSafe, and the file is one that no user but its
// owner and root can change, owned by root or by the user running the
// program. It is run by that real path, so no link swapped afterwards
// changes what runs.
std::optional<std::string> trustworthy(const std::string& path) {
  const std::optional<std::string> resolved = followed(path);
  if (!resolved) return std::nullopt;
  struct stat file {};
  if (::stat(resolved->c_str(), &file) != 0 || !S_ISREG(file.st_mode) || ::access(resolved->c_str(), X_OK) != 0) {
    return std::nullopt;
  }
  if (!ownedWell(file) || (file.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::nullopt;
  if (!pathSafe(*resolved)) return std::nullopt;
  return resolved;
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

std::string HostLauncher::defaultInterpreter() {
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
