/*
 * Creates a scratch directory under /tmp, fills and reads files in it, and runs the built program
 * there as a child process. A run collects the program's standard output in a file beside the
 * directory, waits for the end, and returns the text with the exit status. The directory lives as
 * long as its object, so whatever a run leaves behind can be read until then.
 */
#include "end_to_end/program.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace quorvalist::testing {

BoardDirectory::BoardDirectory() {
  char pattern[] = "/tmp/quorvalist-board-XXXXXX";
  // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a pointer
  // to a literal.
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

BoardDirectory::~BoardDirectory() {
  // The error code overload reports a failed removal here instead of throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void BoardDirectory::write(const std::string& name, const std::string& bytes) const {
  // The temporary stream is flushed and closed at the end of this statement, so a program started
  // next finds all the bytes.
  std::ofstream(path_ / name, std::ios::binary) << bytes;
}

std::string BoardDirectory::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool BoardDirectory::exists(const std::string& name) const {
  return std::filesystem::exists(path_ / name);
}

Outcome BoardDirectory::run(const std::vector<std::string>& arguments) const {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  return run(arguments, environment);
}

Outcome BoardDirectory::run(const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment) const {
  // The file lies beside the board, not in it, so it never counts among the board's entries.
  const std::filesystem::path outputPath = path_.string() + ".out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addchdir_np(&actions, path_.c_str());

  std::vector<std::string> words{QUORVALIST_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::vector<std::string> entries = environment;
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t child;
  Outcome outcome;
  int spawned = posix_spawn(&child, QUORVALIST_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << QUORVALIST_PROGRAM;
    return outcome;
  }
  int status = 0;
  // A signal that interrupts the wait does not end it; the call is simply made again.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal has no exit status; SIGTERM (15), for example, gives 143.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(outputPath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  outcome.output = bytes.str();
  std::filesystem::remove(outputPath);
  return outcome;
}

}  // namespace quorvalist::testing
