// The help and the version texts.
#include "run/usage.hpp"

#include <string>

namespace quorvalist {

namespace {

// The texts as the host ends a line of text: CR LF on Windows, as on DOS.
std::string inHostLines(std::string_view text) {
  std::string lines;
  for (const char byte : text) {
#if defined(_WIN32)
    if (byte == '\n') lines += '\r';
#endif
    lines += byte;
  }
  return lines;
}

std::string_view helpLines() {
  return "Usage: quorvalist [/PR]\n"
         "\n"
         "Lists the message conferences of a TriBBS board. Run it in the board's\n"
         "directory: it reads mconf.dat there and writes conflist.txt beside it, one\n"
         "line per conference with its number, description and network.\n"
         "\n"
         "  /PR             then print the list: \"copy conflist.txt prn\" is handed to\n"
         "                  the command interpreter that COMSPEC names, or to\n"
#if defined(_WIN32)
         "                  cmd.exe of the Windows system folder\n"
#else
         "                  the one installed with quorvalist\n"
#endif
         "  --help, -h, /?  show this help\n"
         "  --version       show the version\n"
         "\n"
         "Any other command line lists without printing. The exit status is 0 after a\n"
#if defined(QUORVALIST_DOCUMENTS)
         "normal run and the failure's number after a failure; the manual page\n"
         "quorvalist(1) and " QUORVALIST_DOCUMENTS "/README.md.gz explain each one.\n";
#else
         // The Windows program has no manual page: the README goes with it.
         "normal run and the failure's number after a failure; the README explains\n"
         "each one.\n";
#endif
}

}  // namespace

std::string_view helpText() {
  static const std::string text = inHostLines(helpLines());
  return text;
}

std::string_view versionText() {
  static const std::string text = inHostLines("quorvalist " QUORVALIST_VERSION "\n");
  return text;
}

}  // namespace quorvalist
