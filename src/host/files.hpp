// The host's files: the run's two files are opened, read, written and
// closed through this alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/host_fault.hpp"

namespace quorvalist {

// write: writing alone. readWriteOrRead: reading and writing, else reading
// alone when writing is refused (the board's file, which is only read).
enum class Access : std::uint8_t { write, readWriteOrRead };

struct FileResult {
  int handle = -1;
  HostFault fault = HostFault::none;
};

struct CountResult {
  std::size_t count = 0;
  HostFault fault = HostFault::none;
};

class Files {
 public:
  // Opens an existing file of the current directory; never creates one and
  // never changes its content. A name that is not there as written is
  // looked for in other letter cases, as DOS names had none: among
  // several, the first in byte order. Access::readWriteOrRead opens a file
  // that may not be written for reading alone, and leaves its access time
  // unchanged where the host lets the user.
  //
  // A current directory that another user may add names to is that user's
  // as much as ours: there a name that is a symbolic link (on Windows any
  // link: a reparse point that names another file, or a second name of a
  // file) is neither opened nor followed, as written or in another case,
  // and answers sharedFolderLink, whatever the link points to; no other
  // case is looked for then. The directory is looked at once, at the first
  // open or create.
  //
  // Access::write refuses a terminal, whatever name or link led to it, as
  // `terminal`: it is closed again before a byte is written.
  virtual FileResult openFile(const char* name, Access access) = 0;
  // Creates an empty file with the host's default permissions and opens it
  // for writing. A file that appeared meanwhile is opened as it is, never cut.
  // In a directory that another user may add names to, a link (one that
  // points nowhere included) is never followed to make its target:
  // sharedFolderLink. A terminal is refused as by openFile.
  virtual FileResult createFile(const char* name) = 0;
  // Reads up to buffer.size() bytes at a byte offset, as many reads as the
  // host needs to deliver them; fewer bytes (none at all) only at the end of
  // the file, which is no fault. It asks no lock question of its own: on a
  // host whose reads are refused by the lock itself, bytes that another
  // program holds locked are refused as a sharing conflict, and elsewhere
  // lockedAgainstReading is the question to ask before it.
  virtual CountResult readAt(int handle, std::int64_t offset, std::span<char> buffer) = 0;
  // readAt in two steps, for the loop that reads every field: readPartAt
  // is the host's first read alone, small enough for the optimiser to take
  // into the loop, so that the read returns into the loop itself; it
  // answers the bytes it delivered, or -1 after a fault. Only when that is
  // not the whole buffer is finishReadAt called, next, with its answer,
  // before any other call to the host: it goes on as readAt would have
  // after that first read, and gives what readAt would have given. The
  // host's reads are those of one readAt. These two do it with readAt
  // itself, keeping its answer for finishReadAt.
  virtual std::ptrdiff_t readPartAt(int handle, std::int64_t offset, std::span<char> buffer) {
    part_ = readAt(handle, offset, buffer);
    return part_.fault != HostFault::none ? -1 : static_cast<std::ptrdiff_t>(part_.count);
  }
  virtual CountResult finishReadAt(int, std::int64_t, std::span<char>, std::ptrdiff_t) { return part_; }
  // True when another program holds a lock that forbids reading any of the
  // `size` bytes at `offset`. It takes no lock of its own. A host whose
  // reads are themselves refused by a lock answers false: its read is the
  // question.
  virtual bool lockedAgainstReading(int handle, std::int64_t offset, std::size_t size) = 0;
  // Writes at the file's current offset. A count below bytes.size() without a
  // fault means the disk took no more.
  virtual CountResult write(int handle, std::span<const char> bytes) = 0;
  // True when a write to the handle would not wait, now or within
  // `milliseconds`; false when it still would then, or a signal came
  // first. A file on a disk, and a handle the host cannot tell about,
  // never waits here: only a pipe, a FIFO, a socket or a device can.
  virtual bool writableWithin(int handle, int milliseconds) = 0;
  // Cuts a file to length zero. A device or a pipe has no length: it is left
  // as it is, as a write of zero bytes leaves a device on DOS.
  virtual HostFault truncate(int handle) = 0;
  // Closes the handle; it is free again even when a fault is answered.
  virtual HostFault closeFile(int handle) = 0;
  // True when two open handles are one file, whatever names, links or
  // mounts led to each: the same device and inode (on Windows the same
  // volume and file index).
  virtual bool sameFile(int handle, int other) = 0;

 protected:
  ~Files() = default;

 private:
  CountResult part_;  // readAt's answer, which readPartAt took
};

}  // namespace quorvalist
