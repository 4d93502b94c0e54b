// Positioned 41-byte reads of "mconf.dat", and the field text of what they read.
#include "listing/conference_file.hpp"

#include <algorithm>

#include "core/run_error.hpp"
#include "listing/open_or_create.hpp"

namespace quorvalist {

namespace {

constexpr const char* conferenceFileName = "mconf.dat";

[[noreturn]] void fail(HostFault fault) { throw RunError(failureNumber(fault, 75)); }

std::uint8_t openFailure(HostFault fault) {
  return fault == HostFault::pathNotFound ? 76 : failureNumber(fault, 75);
}

std::uint8_t createFailure(HostFault fault) {
  if (fault == HostFault::noDirectoryEntry) return 67;
  return openFailure(fault);
}

}  // namespace

ConferenceFile::~ConferenceFile() {
  if (handle_ >= 0) files_.closeFile(handle_);
}

void ConferenceFile::open() {
  // The DOS version check before the open, for the access modes of DOS 3.0,
  // has no counterpart here: every host has them.
  handle_ = openOrCreate(files_, conferenceFileName, Access::readWriteOrRead, openFailure, createFailure);
}

FieldBytes ConferenceFile::readAskedField(std::int32_t position) {
  if (position < 1) throw RunError(63);
  if (askEachField_ && lockedField(position)) throw RunError(70);
  FieldBytes field;
  const CountResult read = files_.readAt(handle_, std::int64_t{position} - 1, field);
  if (read.fault != HostFault::none || read.count < fieldSize) finishRead(field, read);
  return field;
}

void ConferenceFile::finishRead(FieldBytes& field, const CountResult& read) {
  if (read.fault != HostFault::none) fail(read.fault);
  // What the read did not deliver reads as NUL.
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(std::min(read.count, fieldSize)), field.end(), '\0');
}

bool ConferenceFile::lockedField(std::int32_t position) {
  return files_.lockedAgainstReading(handle_, std::int64_t{position} - 1, fieldSize);
}

LockedField ConferenceFile::lockedFieldOf(std::int32_t descriptionPosition, std::int32_t networkPosition) {
  if (lockedField(descriptionPosition)) return LockedField::description;
  if (lockedField(networkPosition)) return LockedField::network;
  return LockedField::none;
}

bool ConferenceFile::lockedSinceRead(std::int32_t position) {
  return !askEachField_ && lockedField(position);
}

void ConferenceFile::close() {
  int handle = handle_;
  handle_ = -1;
  if (HostFault closed = files_.closeFile(handle); closed != HostFault::none) fail(closed);
}

}  // namespace quorvalist
