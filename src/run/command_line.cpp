// The command tail taken apart: the print switch, help, the version, the note.
#include "run/command_line.hpp"

#include <algorithm>
#include <utility>

namespace quorvalist {

std::string upperCase(std::string_view text) {
  std::string upper(text);
  for (char& byte : upper) {
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 32);
  }
  return upper;
}

std::string commandLineText(std::string_view tail) {
  const std::size_t start = tail.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  std::string_view text = tail.substr(start);
  text = text.substr(0, text.find_first_of(std::string_view("\r\0", 2)));
  // cmd.exe leaves the blank before a redirection ("/PR > log") in the tail.
  const std::size_t last = text.find_last_not_of(" \t");
  return upperCase(text.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

CommandLine::CommandLine(std::string tail) : tail_(std::move(tail)), text_(commandLineText(tail_)) {}

Request CommandLine::request() const {
  if (text_ == "--HELP" || text_ == "-H" || text_ == "/?") return Request::help;
  if (text_ == "--VERSION") return Request::version;
  return Request::listing;
}

std::string CommandLine::ignoredNote() const {
  if (text_.empty() || isPrintSwitch()) return {};
  static constexpr std::string_view before = "quorvalist: \"";
  static constexpr std::string_view after = "\" is not /PR: the list was made, not printed";
  // The note keeps to one row of an 80-column console, whose last column
  // would wrap the line end onto a row of its own.
  static constexpr std::size_t widest = 79 - before.size() - after.size();
  // The command line as typed, as far as it counts: after its leading
  // spaces, before a CR or NUL, without the blanks that end it.
  std::string_view typed = tail_;
  typed.remove_prefix(std::min(typed.find_first_not_of(' '), typed.size()));
  typed = typed.substr(0, typed.find_first_of(std::string_view("\r\0", 2)));
  typed = typed.substr(0, typed.find_last_not_of(" \t") + 1);
  std::string shown(typed);
  if (shown.size() > widest) {
    // Cut between characters, not inside one of UTF-8's.
    std::size_t cut = widest - 3;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown = shown.substr(0, cut) + "...";
  }
  // Its control bytes made harmless.
  for (char& byte : shown) {
    if (static_cast<unsigned char>(byte) < 32 || byte == 127) byte = '?';
  }
  return std::string(before) + shown + std::string(after) + "\n";
}

}  // namespace quorvalist
