// The terminal on the standard output: its size, holding its modes while the
// program draws, and waiting for a key at it.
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

class TerminalControl {
 public:
  // The size of the terminal on the standard output; 0 x 0 when there is
  // none or it does not say.
  virtual TerminalSize terminalSize() = 0;
  // What the terminal on the standard output can show.
  virtual TerminalTraits terminalTraits() = 0;
  // `codePoint` in the locale's character set, for a terminal that does not
  // take UTF-8; empty where the set has no such character.
  virtual std::string inTerminalCharacterSet(char32_t codePoint) = 0;

  // The terminal on the standard output becomes the program's: the user's
  // modes are saved and echo is held off, so that keys typed while the
  // program draws never show. From now on until giveTerminal, every signal
  // that ends the program first gives the terminal back (the user's modes,
  // then `giveBack` written to it), and so does a stop (Ctrl+Z), after which
  // continuing takes it again (the program's modes, then `takeAgain`) and
  // counts as a disturbance. The bytes must outlive the program. Nothing
  // happens when the standard output is no terminal.
  virtual void takeTerminal(std::string_view giveBack, std::string_view takeAgain) = 0;
  // The user's modes back; the signals no longer touch the terminal.
  virtual void giveTerminal() = 0;
  // Asks the terminal held where `drawn` leaves its cursor: `drawn` is
  // written, then the cursor position is asked for (ESC [ 6 n), and the
  // column of the answer is the value. For that moment the terminal is in
  // non-canonical mode, echo off, through the hold (every ending signal
  // gives the user's modes back). No value, and nothing written, when the
  // terminal is not held, cannot be read, or a key is waiting (so that no
  // typed key is taken); no value when no answer comes within
  // cursorReportMilliseconds. An answer that comes later stays in the
  // terminal's input.
  virtual std::optional<int> cursorColumnAfter(std::string_view drawn) = 0;
  static constexpr int cursorReportMilliseconds = 100;
  // True once for each time since the last call that the program was
  // continued after a stop or the terminal was resized: what the terminal
  // shows may then differ from what was drawn.
  virtual bool terminalDisturbed() = 0;

  // The keyboard: waits about `milliseconds`, throws away every key typed so
  // far, then reads one key without echo; the bytes of that key that follow
  // within a moment (an escape sequence) are read and thrown away too. The
  // terminal's modes are put back. `screen` is shown again whenever the
  // terminal may have lost its picture meanwhile.
  virtual void awaitKey(int milliseconds, WaitingScreen& screen) = 0;
  // How long after a byte of a key its next byte may come.
  static constexpr int keyTailMilliseconds = 50;

 protected:
  ~TerminalControl() = default;
};

}  // namespace quorvalist
