// The stop after a failure: the report line, the closing of every open file
// and the exit status.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "console/open_file.hpp"
#include "console/run_error.hpp"
#include "console/system.hpp"

namespace quorvalist {

class FailureReport {
 public:
  explicit FailureReport(System& system) : system_(system) {}

  // Writes the report of `error` to the standard output, closes every file
  // of `files` still open (a failure while closing is reported in the same
  // form and closing goes on) and gives the exit status: the failure's
  // number, or 1 after a system failure. `step` is the failing step's code,
  // the second half of the failure place.
  int report(const RunError& error, std::uint16_t step, std::initializer_list<OpenFile*> files);

  // "XXXX:XXXX": the code segment and the step, in upper-case hexadecimal.
  static std::string failurePlace(std::uint16_t segment, std::uint16_t step);

 private:
  void writeReport(const RunError& error, const std::string& place);

  System& system_;
};

}  // namespace quorvalist
