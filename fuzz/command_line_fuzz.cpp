// The command line's normalisation over arbitrary tails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "run/command_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string tail(reinterpret_cast<const char*>(data), size);
  const std::string text = quorvalist::commandLineText(tail);
  if (text.size() > size) std::abort();
  if (!text.empty() && (text[0] == ' ' || text.back() == ' ' || text.back() == '\t')) std::abort();
  for (char byte : text) {
    if (byte == '\r' || byte == '\0' || (byte >= 'a' && byte <= 'z')) std::abort();
  }
  if (quorvalist::upperCase(text) != text) std::abort();
  if (quorvalist::CommandLine(tail).isPrintSwitch() != (text == "/PR")) std::abort();
  // The text is the tail's own bytes from its first non-space on.
  const std::size_t start = tail.find_first_not_of(' ');
  if (!text.empty() && quorvalist::upperCase(tail.substr(start, text.size())) != text) std::abort();
  return 0;
}
