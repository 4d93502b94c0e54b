// The 512-byte buffered writer of "conflist.txt".
#include "listing/listing_file.hpp"

#include <algorithm>

#include "core/run_error.hpp"
#include "host/frame_pace.hpp"
#include "listing/open_or_create.hpp"

namespace quorvalist {

namespace {

constexpr const char* listingFileName = "conflist.txt";

std::uint8_t openFailure(HostFault fault) {
  return failureNumber(fault, fault == HostFault::noHandle ? 67 : 75);
}

std::uint8_t createFailure(HostFault fault) {
  return failureNumber(fault, fault == HostFault::accessDenied ? 75 : 67);
}

}  // namespace

ListingFile::~ListingFile() {
  if (handle_ >= 0) files_.closeFile(handle_);
}

void ListingFile::open(int boardHandle) {
  const int handle = openOrCreate(files_, listingFileName, Access::write, openFailure, createFailure);
  // Writing the list into the board's own file would destroy the board: the
  // two are held apart as DOS's sharing holds a file open twice.
  if (boardHandle >= 0 && files_.sameFile(handle, boardHandle)) {
    files_.closeFile(handle);
    throw RunError(70);
  }
  handle_ = handle;
  count_ = 0;
  discard_ = true;
}

void ListingFile::failWrite(HostFault fault) {
  if (fault == HostFault::diskFull) {
    // What reached the disk stays; the file is closed before the report.
    if (handle_ >= 0) files_.closeFile(handle_);
    handle_ = -1;
    throw RunError(61);
  }
  throw RunError(failureNumber(fault, 75));
}

HostFault ListingFile::writeBuffer() {
  const std::size_t given = count_;
  // The part of the buffer whose writing failed is never written again.
  count_ = 0;
  if (watch_ != nullptr && (discard_ || given > 0)) watch_->beforeStep();
  if (discard_) {
    // Cut only now, so that a run failing before its first block leaves the
    // old listing as it was until the report closes the file.
    discard_ = false;
    if (HostFault cut = files_.truncate(handle_); cut != HostFault::none) return cut;
  }
  if (given == 0) return HostFault::none;
  if (watch_ != nullptr) {
    while (!files_.writableWithin(handle_, static_cast<int>(FramePace::frameMilliseconds))) {
      watch_->beforeStep();
    }
  }
  CountResult written = files_.write(handle_, std::span<const char>(buffer_.data(), given));
  if (written.fault != HostFault::none) return written.fault;
  return written.count < given ? HostFault::diskFull : HostFault::none;
}

void ListingFile::writeFullBuffer() {
  if (HostFault fault = writeBuffer(); fault != HostFault::none) failWrite(fault);
}

void ListingFile::writeSpilling(std::string_view bytes) {
  while (!bytes.empty()) {
    if (count_ == bufferSize) writeFullBuffer();
    std::size_t run = std::min(bytes.size(), bufferSize - count_);
    std::copy_n(bytes.data(), run, buffer_.data() + count_);
    count_ += run;
    bytes.remove_prefix(run);
  }
}

void ListingFile::close() {
  HostFault written = writeBuffer();
  HostFault closed = files_.closeFile(handle_);
  handle_ = -1;
  if (written != HostFault::none) failWrite(written);
  if (closed != HostFault::none) failWrite(closed);
}

}  // namespace quorvalist
