// In-memory files that record every call and can answer any of them with a
// chosen host fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/files.hpp"

namespace quorvalist::testing {

enum class CallKind { open, create, readAt, lockQuestion, write, truncate, close };

struct Call {
  CallKind kind;
  std::string name;          // the file the call concerns
  std::int64_t offset = 0;   // readAt, lockQuestion
  std::size_t size = 0;      // readAt, lockQuestion, write: bytes asked for
};

class FakeFiles : public Files {
 public:
  std::map<std::string, std::string> files;
  std::vector<Call> calls;
  // Bytes the disk still takes; writes past it are short.
  std::optional<std::size_t> diskSpace;

  // Answers `fault` to the nth (counted from 1) call of `kind` on `name`.
  void failCall(CallKind kind, const std::string& name, int nth, HostFault fault);
  // Another program's lock over `size` bytes of `name` at `offset`, taken
  // just before the nth (counted from 1) read or lock question on it, and
  // held from then on. Reads go through it; only lock questions see it.
  void lockFrom(const std::string& name, std::int64_t offset, std::size_t size, int nth = 1);
  // Calls of `kind` on `name` so far.
  int count(CallKind kind, const std::string& name) const;
  // Handles still open.
  std::size_t openHandles() const { return handles_.size(); }

  FileResult openFile(const char* name, Access access) override;
  FileResult createFile(const char* name) override;
  CountResult readAt(int handle, std::int64_t offset, std::span<char> buffer) override;
  bool lockedAgainstReading(int handle, std::int64_t offset, std::size_t size) override;
  CountResult write(int handle, std::span<const char> bytes) override;
  // Never waits.
  bool writableWithin(int, int) override { return true; }
  HostFault truncate(int handle) override;
  HostFault closeFile(int handle) override;
  // Handles of one name are one file.
  bool sameFile(int handle, int other) override;

 private:
  struct Handle {
    std::string name;
    std::size_t offset = 0;
  };
  struct Failure {
    CallKind kind;
    std::string name;
    int nth;
    HostFault fault;
  };

  struct Lock {
    std::string name;
    std::int64_t offset;
    std::size_t size;
    int nth;
  };

  HostFault record(Call call);
  void checkOpen(int handle, const char* what) const;

  std::map<int, Handle> handles_;
  std::vector<Failure> failures_;
  std::vector<Lock> locks_;
  int nextHandle_ = 5;
};

}  // namespace quorvalist::testing
