// What the terminal on the standard output is and can show: whether the
// standard handles are terminals at all, its size, its character set, and
// where it leaves its cursor.
#pragma once

#include <cstdint>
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
  // The locale's character set is UTF-8: the terminal takes UTF-8.
  bool utf8 = true;
  // The locale is "C" or "POSIX", which tells nothing of the terminal: most
  // often a UTF-8 terminal whose locale was left unset, but an 8-bit one
  // takes the bytes 128 to 159 of UTF-8 for controls. Whether it decodes
  // UTF-8 is asked, and until it says so it is sent ASCII alone.
  bool utf8Unknown = false;
  // The locale (the first of LC_ALL, LC_CTYPE and LANG that is set) is a
  // Japanese, Chinese or Korean one in UTF-8: where the terminal does not
  // say, it most likely draws the glyphs of East Asian width "ambiguous"
  // two cells wide.
  bool ambiguousWide = false;
};

// Where the terminal left its cursor after what was asked about.
struct CursorAnswer {
  enum class State : std::uint8_t {
    pending,     // on its way
    answered,    // `column` is where the cursor was
    unanswered,  // no answer in time, or no question
  };
  State state = State::unanswered;
  int column = 0;
  bool operator==(const CursorAnswer&) const = default;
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
  // Asks the terminal held (TerminalModes::holdTerminal) where `before`
  // leaves its cursor, and waits for nothing: written at once with the
  // question (the cursor position, ESC [ 6 n, then the primary device
  // attributes, ESC [ c, which every terminal of the VT100 family answers
  // after it, in order) and `after`. From then on until the answers are in
  // the terminal is in non-canonical mode, echo off, through the hold, and
  // its input is the answers': what comes before them (a key typed
  // meanwhile) is read and dropped with them, what comes after stays. The
  // answers are taken by cursorAnswer and awaitCursorAnswer, and by every
  // hand-over of the terminal while they are on their way (the key prompt,
  // the print command, a stop, the release), which waits for them until
  // answerMilliseconds after the question; an ending signal does not wait.
  // False, with nothing written, when the terminal is not held, not in the
  // foreground or cannot be read, when a key is waiting (so that no typed
  // key is taken), while another question is on its way, and while the
  // key prompt or the print command has the terminal.
  virtual bool askCursorColumn(std::string_view before, std::string_view after) = 0;
  // The last question's answer as far as it has come: what has arrived is
  // read, nothing is waited for. Pending until the attributes' answer is
  // in or answerMilliseconds have passed; then answered or unanswered, and
  // so until the next question.
  virtual CursorAnswer cursorAnswer() = 0;
  // The same, once the answers are in or answerMilliseconds have passed.
  virtual CursorAnswer awaitCursorAnswer() = 0;
  // How long after its question an answer is waited for: a round trip to a
  // terminal across the world, many times over.
  static constexpr int answerMilliseconds = 2000;

 protected:
  ~TerminalCapabilities() = default;
};

}  // namespace quorvalist
