// Where the characters of a formatted line go.
#pragma once

#include <string_view>

namespace quorvalist {

class OutputTarget {
 public:
  virtual void writeChar(char byte) = 0;
  virtual void writeChars(std::string_view bytes) = 0;
  // The target's own line end.
  virtual void endLine() = 0;

 protected:
  ~OutputTarget() = default;
};

}  // namespace quorvalist
