// Parsing a line template once, and formatting entries into its fields.
#include "listing/line_template.hpp"

#include <array>
#include <algorithm>
#include <string>

#include "core/run_error.hpp"

namespace quorvalist {

// Takes a template apart into fields, each with the literals before it, and lets items fill them
// in turn. The constructor scans once; beginLine only points at the result, and the first item
// writes the leading literals through findField. Each successful put ends in advance, which writes
// the literals up to the next field or the template's end. An item after the last field starts the
// template over.
ParsedTemplate::ParsedTemplate(std::string_view text) {
  std::size_t literal = 0;
  std::size_t next = 0;
  while (next < text.size()) {
    const char c = text[next];
    if (c == '#') {
      std::size_t end = next + 1;
      bool separators = false;
      while (end < text.size() && (text[end] == '#' || text[end] == ',')) {
        if (text[end] == ',') separators = true;
        ++end;
      }
      fields_.push_back({text.substr(literal, next - literal), FieldKind::number, end - next, separators});
      literal = next = end;
      continue;
    }
    if (c == '\\') {
      std::size_t end = next + 1;
      while (end < text.size() && text[end] == ' ') ++end;
      if (end < text.size() && text[end] == '\\') {
        // Both backslashes count: two with 3 spaces between make a width of 5.
        fields_.push_back({text.substr(literal, next - literal), FieldKind::text, end - next + 1, false});
        literal = next = end + 1;
        continue;
      }
      // A lone backslash is a literal; scanning goes on right after it.
    }
    ++next;
  }
  after_ = text.substr(literal);
}

void LineTemplate::beginLine(const ParsedTemplate& parsed, OutputTarget& target) {
  line_ = {&parsed, &target};
}

void LineTemplate::beginLine(std::string_view templateText, OutputTarget& target) {
  // Kept in the member because parsed_ points at it until endLine; the caller's text must live as
  // long, since the fields are views into it.
  ownParse_ = ParsedTemplate(templateText);
  beginLine(ownParse_, target);
}

void LineTemplate::endLine() {
  line_.target->endLine();
  line_ = {};
}

// Never inlined into its two callers: one copy of the code serves the
// listing's line and then the screen's, and is still in the processor's
// cache for the second. Each conference's reads and lock question come
// between, and what they push out of the cache costs more than the call.
[[gnu::hot, gnu::noinline]] void LineTemplate::formatEntry(const ParsedTemplate& parsed, FormattedLine& line,
                                           const ConferenceEntry& entry) {
  line.clear();
  Line<FormattedLine> items{&parsed, &line};
  putNumber(items, entry.number);
  putText(items, entry.description.text());
  putText(items, entry.network.text());
}

void LineTemplate::failNoField() { throw RunError(5); }

void LineTemplate::failMismatch() { throw RunError(13); }

namespace {

// Spaces enough for any field of the two templates, handed out as they are.
constexpr std::size_t spacesHeld = 128;
constexpr std::array<char, spacesHeld> heldSpaces = [] {
  std::array<char, spacesHeld> held{};
  held.fill(' ');
  return held;
}();

}  // namespace

[[gnu::hot]] std::string_view LineTemplate::spaces(std::size_t count) {
  if (count <= spacesHeld) return {heldSpaces.data(), count};
  scratch_.assign(count, ' ');
  return scratch_;
}

namespace {

// "00" to "99": two digits at a time.
constexpr std::array<char, 200> digitPairs = [] {
  std::array<char, 200> pairs{};
  for (int value = 0; value < 100; ++value) {
    pairs[static_cast<std::size_t>(2 * value)] = static_cast<char>('0' + value / 10);
    pairs[static_cast<std::size_t>(2 * value + 1)] = static_cast<char>('0' + value % 10);
  }
  return pairs;
}();

// Writes the decimal digits of `value`, below 1000, without leading zeros,
// so that they end at `end`; returns where they begin.
char* putSmall(char* end, unsigned value) {
  if (value >= 100) {
    end -= 3;
    end[0] = static_cast<char>('0' + value / 100);
    std::copy_n(&digitPairs[2 * (value % 100)], 2, end + 1);
  } else if (value >= 10) {
    end -= 2;
    std::copy_n(&digitPairs[2 * value], 2, end);
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

}  // namespace

[[gnu::hot]] std::string_view LineTemplate::numberText(const Field& field, std::int16_t value) {
  // Sign, then the digits grouped by three from the right, from the end of
  // the number's room backwards: at most "%-32,768", and in front of it the
  // spaces of any field that the room holds.
  char* const end = number_.data() + number_.size();
  char* start = end;
  unsigned magnitude = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  while (magnitude >= 1000) {
    const unsigned group = magnitude % 1000;
    magnitude /= 1000;
    start -= 3;
    start[0] = static_cast<char>('0' + group / 100);
    std::copy_n(&digitPairs[2 * (group % 100)], 2, start + 1);
    if (field.separators) *--start = ',';
  }
  start = putSmall(start, magnitude);
  if (value < 0) *--start = '-';
  const auto length = static_cast<std::size_t>(end - start);

  // Right-aligned in the field; too long, it is marked with "%" and shown
  // whole, pushing the rest of the line right.
  if (length > field.width) {
    *--start = '%';
  } else if (field.width - length <= static_cast<std::size_t>(start - number_.data())) {
    for (std::size_t pad = field.width - length; pad > 0; --pad) *--start = ' ';
  } else {
    scratch_.assign(field.width - length, ' ');
    scratch_.append(start, length);
    return scratch_;
  }
  return {start, static_cast<std::size_t>(end - start)};
}

}  // namespace quorvalist
