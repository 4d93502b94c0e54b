/*
 * Builds records with text fields laid over junk bytes, and the listing lines expected from the
 * same texts.
 */
#include "support/board.hpp"

namespace quorvalist::testing {

namespace {

// The NUL is left out at 41 bytes because it would land behind the field: for the description at
// 20, on byte 61, where the network begins.
void putField(std::string& bytes, std::size_t offset, std::string_view text) {
  bytes.replace(offset, text.size(), text);
  if (text.size() < 41) bytes[offset + text.size()] = '\0';
}

}  // namespace

std::string record(std::string_view description, std::string_view network) {
  std::string bytes(256, '\xA5');
  putField(bytes, 20, description);
  putField(bytes, 61, network);
  return bytes;
}

std::string padded(std::string_view text, std::size_t width) {
  std::string result(text.substr(0, width));
  result.resize(width, ' ');
  return result;
}

std::string fileLine(std::string_view number, std::string_view description,
                     std::string_view network) {
  return std::string(number) + " " + padded(description, 39) + padded(network, 29) + "\r\n";
}

}  // namespace quorvalist::testing
