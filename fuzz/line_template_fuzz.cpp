// The template engine over arbitrary templates and items.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/run_error.hpp"
#include "listing/line_template.hpp"

namespace {

class CountingTarget final : public quorvalist::OutputTarget {
 public:
  std::size_t bytes = 0;
  int lineEnds = 0;
  void writeChar(char) override { ++bytes; }
  void writeChars(std::string_view text) override {
    if (text.empty()) std::abort();  // the engine never writes an empty run
    bytes += text.size();
  }
  void endLine() override { ++lineEnds; }
};

}  // namespace

// Input: a length byte, that many template bytes, then items: a kind byte
// (even: a number from the next two bytes; odd: a text of the length in the
// next byte).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::size_t at = 1;
  const std::size_t templateLength = std::min<std::size_t>(data[0], size - 1);
  const std::string text(reinterpret_cast<const char*>(data + at), templateLength);
  at += templateLength;

  CountingTarget target;
  quorvalist::LineTemplate line;
  line.beginLine(text, target);
  try {
    for (int items = 0; at + 1 < size && items < 64; ++items) {
      const std::uint8_t kind = data[at++];
      if (kind % 2 == 0) {
        const auto value = static_cast<std::int16_t>(data[at] | (at + 1 < size ? data[at + 1] << 8 : 0));
        at += 2;
        line.putNumber(value);
      } else {
        const std::size_t length = std::min<std::size_t>(data[at++], size - std::min(at, size));
        line.putText(std::string(reinterpret_cast<const char*>(data + at), length));
        at += length;
      }
    }
    line.endLine();
    if (target.lineEnds != 1) std::abort();
  } catch (const quorvalist::RunError& error) {
    if (error.number() != 5 && error.number() != 13) std::abort();
  }
  // Never more than a template's worth of bytes per item, plus the literals.
  if (target.bytes > (templateLength + 300) * 65) std::abort();
  return 0;
}
