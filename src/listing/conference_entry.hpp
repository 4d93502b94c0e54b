// One listed conference and the texts that make it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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
  friend std::optional<FieldText> heldText(const FieldBytes& bytes);
  std::array<char, fieldSize> bytes_;
};

// The field text of a field's bytes; none when they hold no NUL.
std::optional<FieldText> heldText(const FieldBytes& bytes);
// The field text of a field's bytes. Throws 5 "Illegal function call" when
// they hold no NUL.
FieldText fieldText(const FieldBytes& bytes);

struct ConferenceEntry {
  std::int16_t number = 0;  // counted by the run; wraps from 32767 to -32768
  FieldText description;
  FieldText network;
};

}  // namespace quorvalist
