// The line template engine. A template is made of numeric fields ("#" then
// "#" or ","; a "," switches thousands separators on), text fields ("\", any
// spaces, "\") and literal characters. Items fill the fields in turn; a
// template used up is begun again on the same line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/output_target.hpp"
#include "listing/conference_entry.hpp"

namespace quorvalist {

// The listing file's line: number, a space, 39 + 29 characters of text.
inline constexpr std::string_view fileTemplate =
    "####, \\                                     \\\\                           \\";
// The screen's line: as the file's, with two spaces after the number.
inline constexpr std::string_view screenTemplate =
    "####,  \\                                     \\\\                           \\";

class LineTemplate {
 public:
  // Starts a line; nothing is written until the first item comes.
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
  void writeEntry(std::string_view templateText, OutputTarget& target, const ConferenceEntry& entry);

 private:
  enum class FieldKind : std::uint8_t { none, number, text };

  void findField();
  void scan();

  std::string_view template_;
  OutputTarget* target_ = nullptr;
  std::size_t next_ = 0;
  FieldKind pending_ = FieldKind::none;
  std::size_t width_ = 0;
  bool separators_ = false;
  std::string scratch_;  // a field's characters, kept to spare allocations
};

}  // namespace quorvalist
