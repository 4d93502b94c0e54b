// The terminal's cursor position report (ESC [ row ; column R): the answer
// to the question at the start, and what the key readers drop as no key.
#pragma once

#include <cstddef>

namespace quorvalist::posix {

// Removes every whole cursor position report (ESC [ digits ; digits R) from
// the `count` bytes of keys at `bytes`: the terminal's late answer to the
// question at the start (cursorColumnAfter) is no key. Returns how many
// bytes are left, moved to the front.
std::size_t dropCursorReports(char* bytes, std::size_t count);

}  // namespace quorvalist::posix
