// The terminal's cursor position report (ESC [ row ; column R): the answer
// to the question at the start, and what the key readers drop as no key.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvalist::posix {

class TerminalHold;

// TerminalCapabilities::cursorColumnAfter, through `hold`: `drawn` is
// written to the terminal held, then the cursor position is asked for, in
// non-canonical mode with echo off for that moment; the column of the
// answer, or no value (nothing asked) when the terminal is not held, is not
// in the foreground, cannot be read or has a key waiting, or no value when
// no answer comes in time.
std::optional<int> askCursorColumn(TerminalHold& hold, std::string_view drawn);

// Removes every whole cursor position report (ESC [ digits ; digits R) from
// the `count` bytes of keys at `bytes`: the terminal's late answer to the
// question at the start (askCursorColumn) is no key. Returns how many
// bytes are left, moved to the front.
std::size_t dropCursorReports(char* bytes, std::size_t count);

}  // namespace quorvalist::posix
