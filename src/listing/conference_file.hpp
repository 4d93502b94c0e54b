// The reader of "mconf.dat": 256-byte conference records of which the
// description (record offset 20) and network (record offset 61) fields are
// read, 41 bytes each. The file's bytes are never changed.
#pragma once

#include <cstdint>

#include "core/open_file.hpp"
#include "host/files.hpp"
#include "listing/conference_entry.hpp"

namespace quorvalist {

class ConferenceFile final : public OpenFile {
 public:
  explicit ConferenceFile(Files& files) : system_(files) {}
  ConferenceFile(const ConferenceFile&) = delete;
  ConferenceFile& operator=(const ConferenceFile&) = delete;
  ~ConferenceFile();

  // Opens "mconf.dat" for reading and writing, or reading alone where
  // writing is refused; an absent file is created empty, closed and opened
  // again. Throws 76 for a missing directory, 67 when no directory entry can
  // be made, 70 for a sharing conflict (or a write-protected disk where the
  // file cannot be read either), a hardware failure number, or 75 otherwise.
  void open();
  // The 41 bytes from the 1-based position on, by one positioned read; bytes
  // past the end of the file read as NUL. Throws 63 for a position below 1,
  // 70 for a sharing conflict, a hardware failure number, or 75.
  FieldBytes readField(std::int32_t position);
  bool isOpen() const override { return handle_ >= 0; }
  // The host's handle while open, else -1.
  int handle() const { return handle_; }
  // Closes without writing. Throws 70, a hardware failure number or 75 after
  // giving the handle back.
  void close() override;

 private:
  Files& system_;
  int handle_ = -1;
};

// True when the description field's first byte is NUL: the list ends there.
bool isEndOfList(const FieldBytes& description);

}  // namespace quorvalist
