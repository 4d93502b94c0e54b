// What the terminal on the standard output is and can show: whether the
// standard handles are terminals at all, its size, its character set, and
// where it leaves its cursor.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/waiting_screen.hpp"

namespace quorvalist {

// What the terminal on the standard output can show, as its environment and
// the locale tell it.
struct TerminalTraits {
  // TERM is "dumb" (an editor's shell buffer, a log): the terminal acts on
  // no escape sequence and gets plain text.
  bool plain = false;
  // COLORTERM is "truecolor" or "24bit": colours may be sent as 24-bit values.
  bool trueColour = false;
  // The terminal takes UTF-8: the locale's character set is UTF-8, or the
  // locale is "C" or "POSIX", most often a UTF-8 terminal left unset.
  bool utf8 = true;
  // The locale (the first of LC_ALL, LC_CTYPE and LANG that is set) is a
  // Japanese, Chinese or Korean one in UTF-8: where the terminal does not
  // say, it most likely draws the glyphs of East Asian width "ambiguous"
  // two cells wide.
  bool ambiguousWide = false;
};

class TerminalCapabilities {
 public:
  // Device information: whether the standard input or output is a terminal.
  virtual bool inputIsTerminal() = 0;
  virtual bool outputIsTerminal() = 0;
  // The size of the terminal on the standard output; 0 x 0 when there is
  // none or it does not say.
  virtual TerminalSize terminalSize() = 0;
  // What the terminal on the standard output can show.
  virtual TerminalTraits terminalTraits() = 0;
  // `codePoint` in the locale's character set, for a terminal that does not
  // take UTF-8; empty where the set has no such character.
  virtual std::string inTerminalCharacterSet(char32_t codePoint) = 0;
  // Asks the terminal held (TerminalModes::holdTerminal) where `drawn`
  // leaves its cursor: `drawn` is written, then the cursor position is
  // asked for (ESC [ 6 n), and the column of the answer is the value. For
  // that moment the terminal is in non-canonical mode, echo off, through
  // the hold (every ending signal gives the user's modes back). No value,
  // and nothing written, when the terminal is not held, cannot be read, or
  // a key is waiting (so that no typed key is taken); no value when no
  // answer comes within cursorReportMilliseconds. An answer that comes
  // later stays in the terminal's input.
  virtual std::optional<int> cursorColumnAfter(std::string_view drawn) = 0;
  static constexpr int cursorReportMilliseconds = 100;

 protected:
  ~TerminalCapabilities() = default;
};

}  // namespace quorvalist
