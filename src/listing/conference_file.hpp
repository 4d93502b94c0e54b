// The reader of "mconf.dat": 256-byte conference records of which the
// description (record offset 20) and network (record offset 61) fields are
// read, 41 bytes each. The file's bytes are never changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/open_file.hpp"
#include "host/files.hpp"
#include "listing/conference_entry.hpp"

namespace quorvalist {

// Which field of a checked record a lock covers.
enum class LockedField : std::uint8_t { none, description, network };

class ConferenceFile final : public OpenFile {
 public:
  explicit ConferenceFile(Files& files) : files_(files) {}
  ConferenceFile(const ConferenceFile&) = delete;
  ConferenceFile& operator=(const ConferenceFile&) = delete;
  ~ConferenceFile();

  // The record layout: one record of 256 bytes per conference, and the
  // 1-based positions of the first record's description and network.
  static constexpr std::int32_t recordSize = 256;
  static constexpr std::int32_t firstDescription = 21;
  static constexpr std::int32_t firstNetwork = 62;
  // The same field's position in the next record. Positions are signed
  // 32-bit and wrap like the number; past 2 GiB the next read then fails
  // with 63 "Bad record number" instead of reading elsewhere.
  static constexpr std::int32_t nextRecord(std::int32_t position) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(position) + recordSize);
  }

  // Opens "mconf.dat" for reading and writing, or reading alone where
  // writing is refused; an absent file is created empty, closed and opened
  // again. Throws 76 for a missing directory, 67 when no directory entry can
  // be made, 70 for a sharing conflict (or a write-protected disk where the
  // file cannot be read either), a hardware failure number, or 75 otherwise.
  void open();
  // The 41 bytes from the 1-based position on, by one positioned read; bytes
  // past the end of the file read as NUL. Throws 63 for a position below 1,
  // 70 for a sharing conflict, a hardware failure number, or 75. The first
  // record's fields, and those of a record after one whose check found a
  // lock, are asked about first: a lock over the field throws 70.
  FieldBytes readField(std::int32_t position) {
    // Inline, with what is rare out of line: the read is the loop's own
    // step, and the host's read, in two steps, returns into it.
    // One object returned on every path, so that the read lands where the
    // caller keeps the field.
    FieldBytes field;
    if (position < 1 || askEachField_) {
      field = readAskedField(position);
      return field;
    }
    const std::int64_t offset = std::int64_t{position} - 1;
    const std::ptrdiff_t count = files_.readPartAt(handle_, offset, field);
    if (count != static_cast<std::ptrdiff_t>(fieldSize)) {
      finishRead(field, files_.finishReadAt(handle_, offset, field, count));
    }
    return field;
  }
  // After a record's two reads and before its line is written: one lock
  // question over its description through the next record's network. Only
  // when that finds a lock are the record's two fields asked about one by
  // one; the first found locked is answered, and the record is refused at
  // that field's step. The next record's reads then ask each on their own.
  LockedField checkRecord(std::int32_t descriptionPosition, std::int32_t networkPosition) {
    // One question covers both fields read and, asked before the next
    // record's reads, both of that record's: the per-field questions are
    // needed only where it found something, and it refuses nothing itself.
    const std::int64_t from = std::int64_t{descriptionPosition} - 1;
    const std::int64_t to =
        std::int64_t{networkPosition} - 1 + recordSize + static_cast<std::int64_t>(fieldSize);
    askEachField_ = files_.lockedAgainstReading(handle_, from, static_cast<std::size_t>(to - from));
    return askEachField_ ? lockedFieldOf(descriptionPosition, networkPosition) : LockedField::none;
  }
  // For a field of the current record that is acted on without a check of
  // its record (one that ends the list or holds no NUL): true when it was
  // read without a question of its own and a lock covers it now.
  bool lockedSinceRead(std::int32_t position);
  bool isOpen() const override { return handle_ >= 0; }
  // The host's handle while open, else -1.
  int handle() const { return handle_; }
  // Closes without writing. Throws 70, a hardware failure number or 75 after
  // giving the handle back.
  void close() override;

 private:
  bool lockedField(std::int32_t position);
  // readField for a position below 1 (63), or one whose field is asked
  // about first.
  FieldBytes readAskedField(std::int32_t position);
  // After a read that failed (throws) or delivered fewer bytes than a
  // field: the rest reads as NUL.
  void finishRead(FieldBytes& field, const CountResult& read);
  // The first of the record's fields that a lock covers, asked one by one.
  LockedField lockedFieldOf(std::int32_t descriptionPosition, std::int32_t networkPosition);

  Files& files_;
  int handle_ = -1;
  bool askEachField_ = true;  // the next reads ask about their own field first
};

// True when the description field's first byte is NUL: the list ends there.
inline bool isEndOfList(const FieldBytes& description) { return description[0] == '\0'; }

}  // namespace quorvalist
