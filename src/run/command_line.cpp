// The command tail taken apart: the print switch, help, the version, the note.
#include "run/command_line.hpp"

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
  // The command line as typed after its leading spaces, its control bytes
  // made harmless.
  std::string typed = tail_;
  typed.erase(0, typed.find_first_not_of(' '));
  for (char& byte : typed) {
    if (static_cast<unsigned char>(byte) < 32 || byte == 127) byte = '?';
  }
  return "quorvalist: the command line \"" + typed +
         "\" is not the print switch /PR; the list was made, nothing was printed\n";
}

}  // namespace quorvalist
