// The field text of a field's bytes.
#include "listing/conference_entry.hpp"

#include <algorithm>
#include <cstring>

#include "core/run_error.hpp"

namespace quorvalist {

[[gnu::hot]] std::optional<FieldText> heldText(const FieldBytes& bytes) {
  // memchr looks at many bytes at once: this is done twice per conference.
  const void* nul = std::memchr(bytes.data(), '\0', bytes.size());
  if (nul == nullptr) return std::nullopt;
  FieldText text;
  std::copy(bytes.data(), static_cast<const char*>(nul), text.bytes_.begin());
  return text;
}

FieldText fieldText(const FieldBytes& bytes) {
  std::optional<FieldText> text = heldText(bytes);
  if (!text) throw RunError(5);
  return *text;
}

}  // namespace quorvalist
