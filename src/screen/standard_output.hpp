// The one buffer in front of the standard output: the screen's redirected
// text, the terminal's frames and the failure report all go through it, in
// order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/standard_streams.hpp"

namespace quorvalist {

class StandardOutput {
 public:
  static constexpr std::size_t capacity = 16384;

  explicit StandardOutput(StandardStreams& streams) : streams_(streams) { buffer_.reserve(capacity); }
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;
  ~StandardOutput() { flush(); }

  void write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > capacity) flush();
    if (bytes.size() >= capacity) {
      streams_.writeOutput(bytes);
      return;
    }
    buffer_.append(bytes);
  }
  void write(char byte) {
    if (buffer_.size() == capacity) flush();
    buffer_.push_back(byte);
  }
  // Hands everything buffered to the standard output; a failed write is lost.
  void flush() {
    if (buffer_.empty()) return;
    streams_.writeOutput(buffer_);
    buffer_.clear();
  }

 private:
  StandardStreams& streams_;
  std::string buffer_;
};

}  // namespace quorvalist
