// Conference-file fixtures and the listing lines expected of them.
#pragma once

#include <string>
#include <string_view>

namespace quorvalist::testing {

// One 256-byte record. A text shorter than 41 bytes is stored with a NUL
// after it and junk behind that; a text of exactly 41 bytes is stored as it
// is, with no NUL. Every byte outside the two fields is non-zero junk.
std::string record(std::string_view description, std::string_view network);

// The text padded with spaces (or cut) to `width`.
std::string padded(std::string_view text, std::size_t width);

// A listing-file line: the number's field text (5 characters, or more past
// 9,999), a space, 39 + 29 characters of text, CR LF.
std::string fileLine(std::string_view number, std::string_view description,
                     std::string_view network);

}  // namespace quorvalist::testing
