/*
 * Keeps files in memory as strings by name, and hands out handles that hold a name and a write
 * offset. Calls that take a handle check it first; all of them but sameFile then pass through
 * record, as open and create do, which logs the call and picks a planned fault. The bytes are
 * touched only after that, so a call that fails by plan is logged but changes no file.
 */
#include "support/fake_files.hpp"


#include <algorithm>

#include <stdexcept>

namespace quorvalist::testing {

void FakeFiles::failCall(CallKind kind, const std::string& name, int nth, HostFault fault) {
  failures_.push_back({kind, name, nth, fault});
}

void FakeFiles::lockFrom(const std::string& name, std::int64_t offset, std::size_t size, int nth) {
  locks_.push_back({name, offset, size, nth});
}

int FakeFiles::count(CallKind kind, const std::string& name) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const Call& call) {
    return call.kind == kind && call.name == name;
  }));
}

// A misuse of a handle is a fault of the code under test: it ends the test
// (or the fuzzer's run) at once.
void FakeFiles::checkOpen(int handle, const char* what) const {
  if (!handles_.contains(handle)) throw std::logic_error(what);
}

HostFault FakeFiles::record(Call call) {
  calls.push_back(call);
  // Counted after the push, so the current call is included and the first one is number 1. If
  // several plans match, the one added first wins.
  const int nth = count(call.kind, call.name);
  for (const Failure& failure : failures_) {
    if (failure.kind == call.kind && failure.name == call.name && failure.nth == nth) {
      return failure.fault;
    }
  }
  return HostFault::none;
}

FileResult FakeFiles::openFile(const char* name, Access) {
  if (HostFault fault = record({CallKind::open, name}); fault != HostFault::none) {
    return {-1, fault};
  }
  if (!files.contains(name)) return {-1, HostFault::notFound};
  handles_[nextHandle_] = {name, 0};
  // Numbers are not used again after a close, so checkOpen catches a stale handle.
  return {nextHandle_++, HostFault::none};
}

FileResult FakeFiles::createFile(const char* name) {
  if (HostFault fault = record({CallKind::create, name}); fault != HostFault::none) {
    return {-1, fault};
  }
  // A file that exists keeps its bytes; emptying it takes a call of truncate.
  files.try_emplace(name);
  handles_[nextHandle_] = {name, 0};
  return {nextHandle_++, HostFault::none};
}

CountResult FakeFiles::readAt(int handle, std::int64_t offset, std::span<char> buffer) {
  checkOpen(handle, "read on a closed handle");
  const std::string& name = handles_[handle].name;
  if (HostFault fault = record({CallKind::readAt, name, offset, buffer.size()});
      fault != HostFault::none) {
    return {0, fault};
  }
  const std::string& bytes = files[name];
  if (offset >= static_cast<std::int64_t>(bytes.size())) return {0, HostFault::none};
  std::size_t count = std::min(buffer.size(), bytes.size() - static_cast<std::size_t>(offset));
  std::copy_n(bytes.data() + offset, count, buffer.data());
  return {count, HostFault::none};
}

bool FakeFiles::lockedAgainstReading(int handle, std::int64_t offset, std::size_t size) {
  checkOpen(handle, "lock question on a closed handle");
  const std::string name = handles_[handle].name;
  // Counted before this question is logged, hence the + 1. Reads and questions share one count:
  // after two reads the first question is number 3, and a lock with nth 3 holds from then on.
  const int nth = count(CallKind::readAt, name) + count(CallKind::lockQuestion, name) + 1;
  if (record({CallKind::lockQuestion, name, offset, size}) != HostFault::none) return true;
  return std::any_of(locks_.begin(), locks_.end(), [&](const Lock& lock) {
    // Both ranges are half open: a lock of 10 bytes at 100 overlaps a question about byte 109, but
    // not one that starts at 110.
    return lock.name == name && lock.nth <= nth && size > 0 &&
           lock.offset < offset + static_cast<std::int64_t>(size) &&
           offset < lock.offset + static_cast<std::int64_t>(lock.size);
  });
}

CountResult FakeFiles::write(int handle, std::span<const char> data) {
  checkOpen(handle, "write on a closed handle");
  Handle& open = handles_[handle];
  if (HostFault fault = record({CallKind::write, open.name, 0, data.size()});
      fault != HostFault::none) {
    return {0, fault};
  }
  std::size_t count = data.size();
  if (diskSpace) {
    // A full disk shows as a short count without a fault: with 10 bytes left, a write of 15 stores
    // 10 and the next stores none.
    count = std::min(count, *diskSpace);
    *diskSpace -= count;
  }
  std::string& bytes = files[open.name];
  if (bytes.size() < open.offset + count) bytes.resize(open.offset + count);
  std::copy_n(data.data(), count, bytes.data() + open.offset);
  open.offset += count;
  return {count, HostFault::none};
}

HostFault FakeFiles::truncate(int handle) {
  checkOpen(handle, "truncate on a closed handle");
  const std::string& name = handles_[handle].name;
  if (HostFault fault = record({CallKind::truncate, name}); fault != HostFault::none) return fault;
  files[name].clear();
  return HostFault::none;
}

HostFault FakeFiles::closeFile(int handle) {
  checkOpen(handle, "close of a handle that is not open");
  // Copied, since the erase destroys the handle's name. The handle goes before the call is logged,
  // so it is closed even when a fault is returned.
  std::string name = handles_[handle].name;
  handles_.erase(handle);
  return record({CallKind::close, name});
}

bool FakeFiles::sameFile(int handle, int other) {
  checkOpen(handle, "identity of a closed handle");
  checkOpen(other, "identity of a closed handle");
  return handles_[handle].name == handles_[other].name;
}

}  // namespace quorvalist::testing
