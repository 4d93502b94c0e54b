// The line template engine. A template is made of numeric fields ("#" then
// "#" or ","; a "," switches thousands separators on), text fields ("\", any
// spaces, "\") and literal characters. Items fill the fields in turn; a
// template used up is begun again on the same line.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/output_target.hpp"
#include "listing/conference_entry.hpp"

namespace quorvalist {

// The listing file's line: number, a space, 39 + 29 characters of text.
inline constexpr std::string_view fileTemplate =
    "####, \\                                     \\\\                           \\";
// The screen's line: as the file's, with two spaces after the number.
inline constexpr std::string_view screenTemplate =
    "####,  \\                                     \\\\                           \\";

// A conference's line formatted by one of the two templates above, held in
// memory: at most the longer template's characters and a number of up to 8
// in its field of 5 ("%-32,768").
class FormattedLine final : public OutputTarget {
 public:
  static constexpr std::size_t capacity = std::max(fileTemplate.size(), screenTemplate.size()) + 3;

  void writeChar(char byte) override { writeChars(std::string_view(&byte, 1)); }
  void writeChars(std::string_view more) override {
    const std::size_t taken = std::min(more.size(), capacity - size_);
    std::copy_n(more.begin(), taken, bytes_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += taken;
  }
  // The line end is the target's that the line is written to.
  void endLine() override {}
  void clear() { size_ = 0; }
  std::string_view bytes() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, capacity> bytes_;
  std::size_t size_ = 0;
};

// A template taken apart once: each field with the literal characters
// before it, and the literal characters after the last field. It refers to
// the template's text, which must outlive it.
class ParsedTemplate {
 public:
  explicit ParsedTemplate(std::string_view templateText);

 private:
  friend class LineTemplate;
  enum class FieldKind : std::uint8_t { none, number, text };
  struct Field {
    std::string_view before;
    FieldKind kind = FieldKind::none;
    std::size_t width = 0;
    bool separators = false;
  };

  std::vector<Field> fields_;
  std::string_view after_;  // the whole text when there is no field
};

class LineTemplate {
 public:
  // Starts a line; nothing is written until the first item comes.
  void beginLine(const ParsedTemplate& parsed, OutputTarget& target);
  // The same with a template parsed for this line alone.
  void beginLine(std::string_view templateText, OutputTarget& target);
  // Formats the number into the next field. Throws 13 "Type mismatch" when
  // that field is a text field, and 5 "Illegal function call" when the
  // template has no field at all (after writing its literal characters).
  void putNumber(std::int16_t value) { putNumber(line_, value); }
  // Formats the text into the next field, cut or filled with spaces to the
  // field's width. Throws 13 for a numeric field and 5 as putNumber does.
  void putText(std::string_view text) { putText(line_, text); }
  // Writes the target's line end and drops the line.
  void endLine();

  // One conference as the characters of one line of the template (one of
  // the two above), as its number, its description and its network would
  // be put, without the line end, in place of what `line` held. The
  // listing's line and the screen's are both made here, so that the code of
  // the fields is the same for both; the formatted line is called as such,
  // its calls made directly, the turn through OutputTarget spared.
  void formatEntry(const ParsedTemplate& parsed, FormattedLine& line, const ConferenceEntry& entry);

 private:
  using FieldKind = ParsedTemplate::FieldKind;
  using Field = ParsedTemplate::Field;
  static constexpr std::size_t noField = static_cast<std::size_t>(-1);

  // A line in progress on a target of type Target.
  template <typename Target>
  struct Line {
    const ParsedTemplate* parsed = nullptr;
    Target* target = nullptr;
    std::size_t pending = noField;  // the index of the field the next item fills
  };

  template <typename Target>
  static void writeLiteral(Line<Target>& line, std::string_view literal) {
    for (char c : literal) line.target->writeChar(c);
  }
  // The field that the next item fills, from the template's start when the
  // line has none pending (its literal characters written first; 5 when
  // the template has no field).
  template <typename Target>
  static const Field& findField(Line<Target>& line) {
    const std::vector<Field>& fields = line.parsed->fields_;
    if (line.pending == noField) {
      if (fields.empty()) {
        writeLiteral(line, line.parsed->after_);
        failNoField();
      }
      writeLiteral(line, fields.front().before);
      line.pending = 0;
    }
    return fields[line.pending];
  }
  // After a field is filled: the literal characters up to the next field,
  // or to the template's end.
  template <typename Target>
  static void advance(Line<Target>& line) {
    if (++line.pending < line.parsed->fields_.size()) {
      writeLiteral(line, line.parsed->fields_[line.pending].before);
    } else {
      line.pending = noField;
      writeLiteral(line, line.parsed->after_);
    }
  }
  template <typename Target>
  void putNumber(Line<Target>& line, std::int16_t value) {
    const Field& field = findField(line);
    if (field.kind != FieldKind::number) failMismatch();
    line.target->writeChars(numberText(field, value));
    advance(line);
  }
  template <typename Target>
  void putText(Line<Target>& line, std::string_view text) {
    const Field& field = findField(line);
    if (field.kind != FieldKind::text) failMismatch();
    const std::string_view shown = text.substr(0, field.width);
    if (!shown.empty()) line.target->writeChars(shown);
    if (shown.size() < field.width) line.target->writeChars(spaces(field.width - shown.size()));
    advance(line);
  }

  // The number's field text: right-aligned in the field, or marked with
  // "%" and whole when it is too long.
  std::string_view numberText(const Field& field, std::int16_t value);
  // `count` spaces.
  std::string_view spaces(std::size_t count);
  [[noreturn]] static void failNoField();
  [[noreturn]] static void failMismatch();

  Line<OutputTarget> line_;  // from beginLine to endLine
  ParsedTemplate ownParse_{std::string_view()};
  std::string scratch_;  // a field's characters, kept to spare allocations
  std::array<char, 64> number_;  // a number's field text, made from its end
};

}  // namespace quorvalist
