// The one buffer in front of the standard output: the screen's redirected
// text, the terminal's frames and the failure report all go through it, in
// order. It goes out when full, a whole block of `capacity` bytes at a time,
// so that a file the shell opened for it (`> file`) gets its text in large
// blocks at multiples of the block size: a piece that does not fit is split
// where the buffer ends. (Appended to a file, `>> file`, the blocks start
// where its end was.) Only a piece larger than a block that finds the
// buffer empty goes out whole, in one write (a terminal's frame).
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "host/standard_streams.hpp"

namespace quorvalist {

class StandardOutput {
 public:
  static constexpr std::size_t capacity = 65536;

  // The buffer's bytes are not cleared: only those written are ever read.
  explicit StandardOutput(StandardStreams& streams) : streams_(streams), buffer_(new char[capacity]) {}
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;
  ~StandardOutput() { flush(); }

  void write(std::string_view bytes) {
    if (bytes.size() > capacity - used_) {
      writeSplit(bytes);
      return;
    }
    std::copy(bytes.begin(), bytes.end(), buffer_.get() + used_);
    used_ += bytes.size();
  }
  void write(char byte) {
    if (used_ == capacity) flush();
    buffer_[used_++] = byte;
  }
  // The free part of the buffer, never empty: a full buffer goes out first.
  // What is put there is written once `filled` counts it.
  std::span<char> room() {
    if (used_ == capacity) flush();
    return {buffer_.get() + used_, capacity - used_};
  }
  void filled(std::size_t count) { used_ += count; }
  // Hands everything buffered to the standard output; a failed write is lost.
  void flush() {
    if (used_ == 0) return;
    streams_.writeOutput({buffer_.get(), used_});
    used_ = 0;
  }

 private:
  // For a piece that does not fit the room left.
  void writeSplit(std::string_view bytes) {
    if (used_ == 0) {
      streams_.writeOutput(bytes);
      return;
    }
    const std::size_t first = capacity - used_;
    std::copy_n(bytes.begin(), first, buffer_.get() + used_);
    used_ = capacity;
    flush();
    bytes.remove_prefix(first);
    // Whole blocks straight from the piece; the rest waits in the buffer.
    const std::size_t whole = bytes.size() - bytes.size() % capacity;
    if (whole > 0) streams_.writeOutput(bytes.substr(0, whole));
    bytes.remove_prefix(whole);
    std::copy(bytes.begin(), bytes.end(), buffer_.get());
    used_ = bytes.size();
  }

  StandardStreams& streams_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace quorvalist
