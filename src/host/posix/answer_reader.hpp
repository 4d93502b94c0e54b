// The terminal's answers to the program's questions as they come in its
// input: a cursor position report, ESC [ row ; column R, and the primary
// device attributes, ESC [ ? attributes c. Told apart from keys a byte at a
// time, and dropped where keys are read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvalist::posix {

// Reads answers one byte at a time. Plain data, with no call out of it, so
// that a signal handler may go on reading where the program stopped.
struct AnswerReader {
  enum class Read : std::uint8_t {
    more,        // the byte may be part of an answer
    position,    // a position report is whole: `column` holds its column
    attributes,  // the attributes' answer is whole
    other,       // no answer: the bytes taken since the last whole one are keys
  };

  // Takes the next byte. After `other` the reader starts afresh, with the
  // byte itself when it is an ESC, which may begin an answer.
  Read take(char byte);

  int column = 0;
  std::uint8_t part = 0;
  bool digits = false;
};

// Removes every whole answer from the `count` bytes of keys at `bytes`: an
// answer that came later than its question was waited for is no key.
// Returns how many bytes are left, moved to the front.
std::size_t dropAnswers(char* bytes, std::size_t count);

}  // namespace quorvalist::posix
