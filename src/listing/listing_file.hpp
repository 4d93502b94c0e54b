// "conflist.txt", written through a 512-byte buffer: one system write per
// full block and one for the rest at closing. The old content stays until
// the first block goes out or the file is closed.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "core/open_file.hpp"
#include "host/files.hpp"
#include "core/output_target.hpp"
#include "core/step_watch.hpp"

namespace quorvalist {

class ListingFile final : public OutputTarget, public OpenFile {
 public:
  static constexpr std::size_t bufferSize = 512;

  explicit ListingFile(Files& files) : files_(files) {}
  ListingFile(const ListingFile&) = delete;
  ListingFile& operator=(const ListingFile&) = delete;
  ~ListingFile();

  // Opens "conflist.txt" for writing without cutting it; an absent file is
  // created, closed and opened again. Throws 75 for a refusal (read-only,
  // a directory), 70 for a sharing conflict or a write-protected disk, 67 for
  // no free handle or no directory entry, or a hardware failure number.
  // When the file opened is the one `boardHandle` holds (by a link, another
  // letter case or a mount), it is closed unwritten and 70 is thrown.
  void open(int boardHandle = -1);

  // Bytes go into the buffer unchanged. When a full buffer has to be written
  // and the disk takes less, the file is closed at once and 61 "Disk full"
  // is thrown; other write refusals throw 70, 75 or a hardware number.
  // Inline while the buffer has room: the run writes each listing line to
  // the listing file as such.
  void writeChar(char byte) override {
    if (count_ == bufferSize) writeFullBuffer();
    buffer_[count_++] = byte;
  }
  void writeChars(std::string_view bytes) override {
    // The count never passes the buffer's size; the first test says so,
    // for the compiler to see that the copy stays inside the buffer.
    if (count_ <= bufferSize && bytes.size() <= bufferSize - count_) {
      std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(count_));
      count_ += bytes.size();
      return;
    }
    writeSpilling(bytes);
  }
  // CR LF.
  void endLine() override { writeChars("\r\n"); }

  // Each write is watched: `watch` is shown the run before it and, for a
  // file that would keep the write waiting, each frame's time while it
  // would.
  void watchWrites(StepWatch& watch) { watch_ = &watch; }

  bool isOpen() const override { return handle_ >= 0; }
  // Writes the rest of the buffer (cutting the file first if nothing was
  // written yet) and closes. The file is closed even when this throws.
  void close() override;

 private:
  HostFault writeBuffer();
  // The full buffer to the file, or the failure.
  void writeFullBuffer();
  // Bytes more than the buffer has room for: as many blocks as they fill.
  void writeSpilling(std::string_view bytes);
  [[noreturn]] void failWrite(HostFault fault);

  Files& files_;
  StepWatch* watch_ = nullptr;
  int handle_ = -1;
  bool discard_ = false;  // the old content has still to be thrown away
  std::size_t count_ = 0;
  std::array<char, bufferSize> buffer_{};
};

}  // namespace quorvalist
