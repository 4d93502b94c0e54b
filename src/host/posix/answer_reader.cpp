// The terminal's answers told from keys, a byte at a time.
#include "host/posix/answer_reader.hpp"

namespace quorvalist::posix {

namespace {

// Where the reader stands.
enum Part : std::uint8_t { start, escape, introducer, row, column, attributes };

}  // namespace

AnswerReader::Read AnswerReader::take(char byte) {
  const bool digit = byte >= '0' && byte <= '9';
  switch (part) {
    case start:
      if (byte != '\x1b') return Read::other;
      part = escape;
      return Read::more;
    case escape:
      if (byte != '[') break;
      part = introducer;
      return Read::more;
    case introducer:
      if (byte == '?') {
        part = attributes;
        return Read::more;
      }
      if (!digit) break;
      part = row;
      return Read::more;
    case row:
      if (digit) return Read::more;
      if (byte != ';') break;
      part = Part::column;
      column = 0;
      digits = false;
      return Read::more;
    case Part::column:
      if (digit) {
        if (column < 10000) column = column * 10 + (byte - '0');
        digits = true;
        return Read::more;
      }
      if (byte != 'R' || !digits) break;
      part = start;
      return Read::position;
    case attributes:
      if (digit || byte == ';') return Read::more;
      if (byte != 'c') break;
      part = start;
      return Read::attributes;
    default:
      break;
  }
  // No answer after all; an ESC may begin the next one.
  part = start;
  if (byte == '\x1b') part = escape;
  return Read::other;
}

namespace {

// How long a whole answer that starts at `at` runs, or 0 when none does.
std::size_t answerAt(const char* bytes, std::size_t count, std::size_t at) {
  AnswerReader reader;
  for (std::size_t end = at; end < count; ++end) {
    switch (reader.take(bytes[end])) {
      case AnswerReader::Read::position:
      case AnswerReader::Read::attributes:
        return end - at + 1;
      case AnswerReader::Read::other:
        return 0;
      case AnswerReader::Read::more:
        break;
    }
  }
  return 0;
}

}  // namespace

std::size_t dropAnswers(char* bytes, std::size_t count) {
  std::size_t kept = 0;
  for (std::size_t at = 0; at < count;) {
    const std::size_t answer = answerAt(bytes, count, at);
    if (answer > 0) {
      at += answer;
    } else {
      bytes[kept++] = bytes[at++];
    }
  }
  return kept;
}

}  // namespace quorvalist::posix
