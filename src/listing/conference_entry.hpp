// One listed conference and the texts that make it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvalist {

inline constexpr std::size_t fieldSize = 41;

// The raw bytes of one field, as the conference file holds them.
using FieldBytes = std::array<char, fieldSize>;

// The text of a field: the bytes before its first NUL, then spaces, always
// 41 characters. Only fieldText makes one from a field's bytes, so raw bytes
// never reach a line template.
class FieldText {
 public:
  // 41 spaces.
  FieldText() { bytes_.fill(' '); }
  std::string_view text() const { return {bytes_.data(), bytes_.size()}; }

 private:
  friend bool heldText(const FieldBytes& bytes, FieldText& text);
  std::array<char, fieldSize> bytes_;
};

// Makes `text` the field text of a field's bytes; false, `text` left as it
// was, when they hold no NUL.
bool heldText(const FieldBytes& bytes, FieldText& text);
// The field text of a field's bytes. Throws 5 "Illegal function call" when
// they hold no NUL.
FieldText fieldText(const FieldBytes& bytes);

struct ConferenceEntry {
  std::int16_t number = 0;  // counted by the run; wraps from 32767 to -32768
  FieldText description;
  FieldText network;
};

}  // namespace quorvalist
