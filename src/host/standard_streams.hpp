// The program's standard output and standard error: writing to them, and
// whether they are one file.
#pragma once

#include <string_view>

namespace quorvalist {

class StandardStreams {
 public:
  // Writes to the standard output. A failed write is lost without a report.
  virtual void writeOutput(std::string_view bytes) = 0;
  // Writes to the standard error; a failed write is lost.
  virtual void writeError(std::string_view bytes) = 0;
  // True when the standard error is the very file or device that the
  // standard output is: a line written to both would show twice.
  virtual bool errorIsOutput() = 0;

 protected:
  ~StandardStreams() = default;
};

}  // namespace quorvalist
