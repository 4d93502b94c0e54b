// Runs the built program in a scratch board directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvalist::testing {

struct Outcome {
  int status = -1;     // the exit status, or 128 + signal
  std::string output;  // what the program wrote to its standard output
  std::string errors;  // and to its standard error
};

// The test's own environment, without the entries named `without` (in any
// letter case) when that is given.
std::vector<std::string> testEnvironment(std::string_view without = {});

class BoardDirectory {
 public:
  BoardDirectory();
  ~BoardDirectory();
  BoardDirectory(const BoardDirectory&) = delete;
  BoardDirectory& operator=(const BoardDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

  // Runs quorvalist here with standard input from the null device and
  // standard output and standard error to files. The arguments are the
  // command tail's words.
  Outcome run(const std::vector<std::string>& arguments = {}) const;
  // The same with `environment` in place of the test's own; with
  // `errorIntoOutput` the standard error is the standard output's file.
  Outcome run(const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment, bool errorIntoOutput = false) const;

 private:
  static std::string contentsOf(const std::filesystem::path& file);
  // The outcome of a run that ended with `status` and wrote into the files
  // `output` and `errors` (none: empty), which are then removed.
  static Outcome collected(int status, const std::filesystem::path& output,
                           const std::filesystem::path& errors);

  std::filesystem::path path_;
};

}  // namespace quorvalist::testing
