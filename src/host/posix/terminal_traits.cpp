// What the terminal on the standard output can show: whether the standard
// handles are terminals, its size, TERM and COLORTERM from the environment,
// and the character set and language of the user's locale.
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <wchar.h>

#include "host/posix/host_parts.hpp"
#include "host/posix/terminal_hold.hpp"

namespace quorvalist {

namespace {

// The locale's character handling, taken from the environment once; a
// locale that is not installed leaves the "C" locale in force.
void takeLocale() {
  static const bool taken = [] {
    ::setlocale(LC_CTYPE, "");
    return true;
  }();
  (void)taken;
}

bool named(const char* value, const char* name) { return value != nullptr && ::strcmp(value, name) == 0; }

// The locale the environment names for characters, as POSIX orders the
// variables; null when none is set.
const char* characterLocale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = ::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

// A locale name as language[_territory][.codeset][@modifier], for Japanese,
// Chinese or Korean in UTF-8. The name alone tells, installed or not.
bool eastAsianUtf8(const char* locale) {
  if (locale == nullptr) return false;
  const size_t language = ::strcspn(locale, "_.@");
  if (language != 2 || (::strncmp(locale, "ja", 2) != 0 && ::strncmp(locale, "zh", 2) != 0 &&
                        ::strncmp(locale, "ko", 2) != 0)) {
    return false;
  }
  const char* dot = ::strchr(locale, '.');
  if (dot == nullptr) return false;
  const size_t length = ::strcspn(dot + 1, "@");
  return (length == 5 && ::strncasecmp(dot + 1, "UTF-8", 5) == 0) ||
         (length == 4 && ::strncasecmp(dot + 1, "UTF8", 4) == 0);
}

}  // namespace

bool HostTerminalCapabilities::inputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool HostTerminalCapabilities::outputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

TerminalSize HostTerminalCapabilities::terminalSize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) < 0) return {};
  return {size.ws_col, size.ws_row};
}

TerminalTraits HostTerminalCapabilities::terminalTraits() {
  TerminalTraits traits;
  traits.plain = named(::getenv("TERM"), "dumb");
  const char* colours = ::getenv("COLORTERM");
  traits.trueColour = named(colours, "truecolor") || named(colours, "24bit");
  takeLocale();
  const char* locale = ::setlocale(LC_CTYPE, nullptr);
  const char* set = ::nl_langinfo(CODESET);
  // A locale named but not installed leaves "C" in force: it too says
  // nothing of the terminal.
  traits.utf8Unknown = locale == nullptr || named(locale, "C") || named(locale, "POSIX");
  traits.utf8 = !traits.utf8Unknown &&
                set != nullptr && (::strcasecmp(set, "UTF-8") == 0 || ::strcasecmp(set, "UTF8") == 0);
  traits.ambiguousWide = eastAsianUtf8(characterLocale());
  return traits;
}

std::string HostTerminalCapabilities::inTerminalCharacterSet(char32_t codePoint) {
  takeLocale();
#if defined(__STDC_ISO_10646__)
  // Here a wchar_t holds the Unicode code point itself.
  char bytes[MB_LEN_MAX];
  mbstate_t state{};
  const size_t count = ::wcrtomb(bytes, static_cast<wchar_t>(codePoint), &state);
  // A set that shifts between states (ISO 2022) would need a shift back.
  if (count == static_cast<size_t>(-1) || ::mbsinit(&state) == 0) return {};
  return std::string(bytes, count);
#else
  // Where a wchar_t is no code point, no character is converted: every
  // glyph beyond ASCII gets its stand-in.
  (void)codePoint;
  return {};
#endif
}

bool HostTerminalCapabilities::askCursorColumn(std::string_view before, std::string_view after) {
  return hold_.question().ask(before, after);
}

CursorAnswer HostTerminalCapabilities::cursorAnswer() { return hold_.question().answer(); }

CursorAnswer HostTerminalCapabilities::awaitCursorAnswer() { return hold_.question().await(); }

}  // namespace quorvalist
