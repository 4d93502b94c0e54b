// The Win32 host's files: open with the default sharing, create, positioned
// reads, writes, cutting and closing.
#include <windows.h>

#include <cstdint>
#include "host/windows/host_parts.hpp"
#include "host/windows/windows_host.hpp"

namespace quorvalist {

using namespace windows;

namespace {

FileResult openWith(const char* name, DWORD access, DWORD disposition, HostCall operation,
                    HostStreams& streams) {
  // A board file that cmd.exe made the standard output or error is held by
  // it, as DOS's sharing would hold it: the run may neither write the list
  // into it nor its screen into the board's own file.
  if (streams.claimedBy(wide(name))) return {-1, HostFault::sharingConflict};
  // The default sharing: others may read and write while we hold the file.
  HANDLE handle = CreateFileW(wide(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {-1, classify(GetLastError(), operation)};
  return {numberOf(handle), HostFault::none};
}

}  // namespace

FileResult HostFiles::openFile(const char* name, Access access) {
  if (access == Access::write) return openWith(name, GENERIC_WRITE, OPEN_EXISTING, HostCall::open, streams_);
  const std::wstring path = wide(name);
  // The board's file too may be what cmd.exe made the standard output or
  // error, and is held by it then.
  if (streams_.claimedBy(path)) return {-1, HostFault::sharingConflict};
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return {numberOf(handle), HostFault::none};
  const DWORD readWriteError = GetLastError();
  // The board's file is only ever read: a refusal of writing (a read-only
  // file, a write-protected disk) moves on to reading alone. A sharing
  // violation is another program's hold and stays one.
  if (readWriteError == ERROR_ACCESS_DENIED || readWriteError == ERROR_WRITE_PROTECT) {
    handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return {numberOf(handle), HostFault::none};
  }
  return {-1, classify(readWriteError, HostCall::open)};
}

FileResult HostFiles::createFile(const char* name) {
  // OPEN_ALWAYS, not CREATE_ALWAYS: a file that another program created
  // between our failed open and this call keeps its bytes.
  return openWith(name, GENERIC_WRITE, OPEN_ALWAYS, HostCall::create, streams_);
}

CountResult HostFiles::readAt(int handle, std::int64_t offset, std::span<char> buffer) {
  // A network share may deliver fewer bytes than asked for before the end
  // of the file; only a read of none is the end.
  std::size_t done = 0;
  while (done < buffer.size()) {
    const auto at64 = static_cast<std::uint64_t>(offset) + done;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(at64);
    at.OffsetHigh = static_cast<DWORD>(at64 >> 32);
    DWORD count = 0;
    if (!ReadFile(handleOf(handle), buffer.data() + done, static_cast<DWORD>(buffer.size() - done),
                  &count, &at)) {
      const DWORD error = GetLastError();
      // Reading at or past the end is no fault, just no bytes.
      if (error == ERROR_HANDLE_EOF) break;
      return {done, classify(error, HostCall::read)};
    }
    if (count == 0) break;
    done += count;
  }
  return {done, HostFault::none};
}

// A write waits on a pipe here too, but the console window draws itself
// meanwhile: nothing is gained by waiting apart.
bool HostFiles::writableWithin(int, int) { return true; }

// ReadFile itself refuses a region that another program has locked, so
// the read is the question.
bool HostFiles::lockedAgainstReading(int, std::int64_t, std::size_t) { return false; }

namespace windows {

Written writeTo(HANDLE handle, std::string_view bytes) {
  Written written;
  while (written.count < bytes.size()) {
    DWORD count = 0;
    if (!WriteFile(handle, bytes.data() + written.count,
                   static_cast<DWORD>(bytes.size() - written.count), &count, nullptr)) {
      written.count += count;
      written.refused = true;
      written.refusal = GetLastError();
      break;
    }
    if (count == 0) break;
    written.count += count;
  }
  return written;
}

}  // namespace windows

CountResult HostFiles::write(int handle, std::span<const char> bytes) {
  const Written written = writeTo(handleOf(handle), {bytes.data(), bytes.size()});
  return {written.count,
          written.refused ? classify(written.refusal, HostCall::write) : HostFault::none};
}

HostFault HostFiles::truncate(int handle) {
  // A device (NUL, a printer port) or a pipe has no length to cut.
  if (GetFileType(handleOf(handle)) != FILE_TYPE_DISK) return HostFault::none;
  // The end of the file is set at the file pointer, so it goes to 0 first.
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(handleOf(handle), start, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(handleOf(handle))) {
    return classify(GetLastError(), HostCall::write);
  }
  return HostFault::none;
}

HostFault HostFiles::closeFile(int handle) {
  return CloseHandle(handleOf(handle)) ? HostFault::none
                                       : classify(GetLastError(), HostCall::other);
}

bool HostFiles::sameFile(int handle, int other) {
  BY_HANDLE_FILE_INFORMATION one{}, two{};
  if (!GetFileInformationByHandle(handleOf(handle), &one) ||
      !GetFileInformationByHandle(handleOf(other), &two)) {
    return false;
  }
  return one.dwVolumeSerialNumber == two.dwVolumeSerialNumber &&
         one.nFileIndexHigh == two.nFileIndexHigh && one.nFileIndexLow == two.nFileIndexLow;
}

}  // namespace quorvalist
