// Parsing a line template once, and formatting entries into its fields.
#include "listing/line_template.hpp"

#include <array>
#include <cstdlib>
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
  parsed_ = &parsed;
  target_ = &target;
  pending_ = noField;
}

void LineTemplate::beginLine(std::string_view templateText, OutputTarget& target) {
  // Kept in the member because parsed_ points at it until endLine; the caller's text must live as
  // long, since the fields are views into it.
  ownParse_ = ParsedTemplate(templateText);
  beginLine(ownParse_, target);
}

void LineTemplate::writeLiteral(std::string_view literal) {
  for (char c : literal) target_->writeChar(c);
}

const ParsedTemplate::Field& LineTemplate::findField() {
  if (pending_ == noField) {
    if (parsed_->fields_.empty()) {
      writeLiteral(parsed_->after_);
      throw RunError(5);
    }
    writeLiteral(parsed_->fields_.front().before);
    pending_ = 0;
  }
  return parsed_->fields_[pending_];
}

void LineTemplate::advance() {
  if (pending_ + 1 < parsed_->fields_.size()) {
    ++pending_;
    writeLiteral(parsed_->fields_[pending_].before);
  } else {
    pending_ = noField;
    writeLiteral(parsed_->after_);
  }
}

void LineTemplate::putNumber(std::int16_t value) {
  const ParsedTemplate::Field& field = findField();
  if (field.kind != FieldKind::number) throw RunError(13);

  // Sign, then the digits grouped by three from the right: at most "-32,768".
  std::array<char, 8> text{};
  std::size_t start = text.size();
  // Widened first, since 32768, the magnitude of -32768, does not fit in 16 bits.
  int magnitude = std::abs(int{value});
  int digits = 0;
  do {
    // For 1234 the digits 4, 3 and 2 go in, then the comma, then 1.
    if (field.separators && digits > 0 && digits % 3 == 0) text[--start] = ',';
    text[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude > 0);
  if (value < 0) text[--start] = '-';
  const std::size_t length = text.size() - start;

  // Right-aligned in the field; too long, it is marked with "%" and shown
  // whole, pushing the rest of the line right. Either way one write.
  if (length <= field.width) {
    scratch_.assign(field.width - length, ' ');
  } else {
    // With separators, 12345 in a field of width 5 comes out as "%12,345".
    scratch_.assign(1, '%');
  }
  scratch_.append(text.data() + start, length);
  target_->writeChars(scratch_);
  advance();
}

void LineTemplate::putText(std::string_view text) {
  const ParsedTemplate::Field& field = findField();
  if (field.kind != FieldKind::text) throw RunError(13);
  std::string_view shown = text.substr(0, field.width);
  if (!shown.empty()) target_->writeChars(shown);
  if (shown.size() < field.width) {
    scratch_.assign(field.width - shown.size(), ' ');
    target_->writeChars(scratch_);
  }
  advance();
}

// Fields left unfilled add nothing. Both pointers are null afterwards, so beginLine must come
// before the next item.
void LineTemplate::endLine() {
  target_->endLine();
  parsed_ = nullptr;
  target_ = nullptr;
  pending_ = noField;
}

// The template's first three fields must be number, text, text; a field of the wrong kind throws
// 13 partway, with the line begun but not ended.
void LineTemplate::writeEntry(const ParsedTemplate& parsed, OutputTarget& target,
                              const ConferenceEntry& entry) {
  beginLine(parsed, target);
  putNumber(entry.number);
  putText(entry.description.text());
  putText(entry.network.text());
  endLine();
}

}  // namespace quorvalist
