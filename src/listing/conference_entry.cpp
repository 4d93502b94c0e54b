// The field text of a field's bytes.
#include "listing/conference_entry.hpp"

#include <algorithm>
#include <cstring>

#include "core/run_error.hpp"

namespace quorvalist {

[[gnu::hot]] bool heldText(const FieldBytes& bytes, FieldText& text) {
  // memchr looks at many bytes at once: this is done twice per conference.
  const void* nul = std::memchr(bytes.data(), '\0', bytes.size());
  if (nul == nullptr) return false;
  // All spaces first, a fill of known length, then the text over them.
  text.bytes_.fill(' ');
  std::copy(bytes.data(), static_cast<const char*>(nul), text.bytes_.begin());
  return true;
}

FieldText fieldText(const FieldBytes& bytes) {
  FieldText text;
  if (!heldText(bytes, text)) throw RunError(5);
  return text;
}

}  // namespace quorvalist
