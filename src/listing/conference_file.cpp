#include "listing/conference_file.hpp"

#include <algorithm>

#include "core/run_error.hpp"

namespace quorvalist {

namespace {

constexpr const char* conferenceFileName = "mconf.dat";

[[noreturn]] void fail(HostFault fault) { throw RunError(failureNumber(fault, 75)); }

}  // namespace

ConferenceFile::~ConferenceFile() {
  if (handle_ >= 0) system_.closeFile(handle_);
}

void ConferenceFile::open() {
  // This host always has access modes, so the old-system check has nothing to refuse.
  FileResult opened = system_.openFile(conferenceFileName, Access::readWrite);
  if (opened.fault == HostFault::notFound) {
    FileResult created = system_.createFile(conferenceFileName);
    if (created.fault == HostFault::pathNotFound) throw RunError(76);
    if (created.fault == HostFault::noDirectoryEntry) throw RunError(67);
    if (created.fault != HostFault::none) fail(created.fault);
    // The created handle is write-only; give it back and open the new, empty
    // file as an existing one.
    if (HostFault closed = system_.closeFile(created.handle); closed != HostFault::none) fail(closed);
    opened = system_.openFile(conferenceFileName, Access::readWrite);
  }
  if (opened.fault == HostFault::pathNotFound) throw RunError(76);
  if (opened.fault != HostFault::none) fail(opened.fault);
  handle_ = opened.handle;
}

FieldBytes ConferenceFile::readField(std::int32_t position) {
  if (position < 1) throw RunError(63);
  FieldBytes field{};
  CountResult read = system_.readAt(handle_, std::int64_t{position} - 1, field);
  if (read.fault != HostFault::none) fail(read.fault);
  // What the read did not deliver reads as NUL.
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(std::min(read.count, fieldSize)), field.end(), '\0');
  return field;
}

void ConferenceFile::close() {
  int handle = handle_;
  handle_ = -1;
  if (HostFault closed = system_.closeFile(handle); closed != HostFault::none) fail(closed);
}

bool isEndOfList(const FieldBytes& description) { return description[0] == '\0'; }

FieldText fieldText(const FieldBytes& bytes) {
  auto nul = std::find(bytes.begin(), bytes.end(), '\0');
  if (nul == bytes.end()) throw RunError(5);
  FieldText text;
  std::copy(bytes.begin(), nul, text.bytes_.begin());
  return text;
}

}  // namespace quorvalist
