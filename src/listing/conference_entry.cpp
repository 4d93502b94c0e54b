// The field text of a field's bytes.
#include "listing/conference_entry.hpp"

#include <algorithm>
#include <cstring>

#include "core/run_error.hpp"

namespace quorvalist {

[[gnu::hot]] FieldText fieldText(const FieldBytes& bytes) {
  // memchr looks at many bytes at once: this is done twice per conference.
  const void* nul = std::memchr(bytes.data(), '\0', bytes.size());
  if (nul == nullptr) throw RunError(5);
  FieldText text;
  std::copy(bytes.data(), static_cast<const char*>(nul), text.bytes_.begin());
  return text;
}

}  // namespace quorvalist
