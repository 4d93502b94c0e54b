// The line template engine. A template is made of numeric fields ("#" then
// "#" or ","; a "," switches thousands separators on), text fields ("\", any
// spaces, "\") and literal characters. Items fill the fields in turn; a
// template used up is begun again on the same line.
#pragma once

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
  void putNumber(std::int16_t value);
  // Formats the text into the next field, cut or filled with spaces to the
  // field's width. Throws 13 for a numeric field and 5 as putNumber does.
  void putText(std::string_view text);
  // Writes the target's line end and drops the line.
  void endLine();

  // One conference as one line of `templateText` on `target`: beginLine,
  // its number, its description, its network, endLine.
  void writeEntry(const ParsedTemplate& parsed, OutputTarget& target, const ConferenceEntry& entry);

 private:
  using FieldKind = ParsedTemplate::FieldKind;

  // The field that the next item fills, from the template's start when the
  // line has none pending (its literal characters written first).
  const ParsedTemplate::Field& findField();
  // After a field is filled: the literal characters up to the next field,
  // or to the template's end.
  void advance();
  void writeLiteral(std::string_view literal);

  const ParsedTemplate* parsed_ = nullptr;
  ParsedTemplate ownParse_{std::string_view()};
  OutputTarget* target_ = nullptr;
  std::size_t pending_ = noField;  // the index of the field the next item fills
  static constexpr std::size_t noField = static_cast<std::size_t>(-1);
  std::string scratch_;  // a field's characters, kept to spare allocations
};

}  // namespace quorvalist
