// One listed conference and the texts that make it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvalist {

inline constexpr std::size_t fieldSize = 41;

// The raw bytes of one field, or the field text made of them: the bytes
// before the first NUL, then spaces, always 41 characters.
using Field = std::array<char, fieldSize>;

struct ConferenceEntry {
  std::int16_t number = 0;  // counted by the run; wraps from 32767 to -32768
  Field description{};
  Field network{};
};

}  // namespace quorvalist
