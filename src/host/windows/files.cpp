// The Win32 host's files: who may write the board's folder, open with the
// default sharing, create, reads at a position, writes, cutting and closing.
#include <windows.h>
#include <aclapi.h>
#include <winioctl.h>

#include <cstdint>
#include <cstring>
#include <vector>
#include "host/windows/host_parts.hpp"
#include "host/windows/windows_host.hpp"

namespace quorvalist {

using namespace windows;

namespace {

// The default sharing: others may read and write while we hold the file.
constexpr DWORD defaultSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A kernel handle, closed when it goes.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }

 private:
  HANDLE handle_;
};

bool sameFileHandles(HANDLE handle, HANDLE other) {
  BY_HANDLE_FILE_INFORMATION one{}, two{};
  if (!GetFileInformationByHandle(handle, &one) || !GetFileInformationByHandle(other, &two)) return false;
  return one.dwVolumeSerialNumber == two.dwVolumeSerialNumber && one.nFileIndexHigh == two.nFileIndexHigh &&
         one.nFileIndexLow == two.nFileIndexLow;
}

// The user the program runs as, from its token; empty when it cannot be told.
std::vector<char> tokenUser() {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return {};
  const OwnedHandle token(opened);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<char> user(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return {};
  return user;
}

// True unless the current directory's owner and access list can be read
// and let no one but the user (or SYSTEM and the Administrators) add names.
bool currentFolderShared() {
  const OwnedHandle folder(CreateFileW(L".", READ_CONTROL, defaultSharing | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  const std::vector<char> user = tokenUser();
  if (!folder.valid() || user.empty()) return true;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(folder.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return true;
  }
  const bool shared = othersMayAddNames(descriptor, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
  LocalFree(descriptor);
  return shared;
}

// What a name opened without following it is.
enum class Found : std::uint8_t { file, link, otherReparsePoint };

Found foundAt(HANDLE handle) {
  // A device (NUL, a printer port) is no file of the folder's.
  if (GetFileType(handle) != FILE_TYPE_DISK) return Found::file;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return Found::link;
  // A second name of a file counts as a link: NTFS lets whoever may open a
  // file give it another name on its volume, whatever else they may do
  // with it; Windows has no guard like Linux's protected hard links.
  if (information.nNumberOfLinks > 1) return Found::link;
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return Found::file;
  std::vector<char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  DWORD tag = 0;
  if (!DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), static_cast<DWORD>(data.size()),
                       &size, nullptr) ||
      size < sizeof tag) {
    return Found::link;
  }
  std::memcpy(&tag, data.data(), sizeof tag);
  // Symbolic links and junctions name another file; a deduplicated or a
  // cloud file stands for itself.
  return IsReparseTagNameSurrogate(tag) ? Found::link : Found::otherReparsePoint;
}

// Opens `path` as CreateFileW does. In a folder that others may write the
// name itself is opened, never followed, and what is found there is
// checked: a link is refused (sharedFolderLink), and a reparse point that
// is no link is opened again through, which must give the same file.
FileResult openName(const std::wstring& path, DWORD access, DWORD disposition, bool shared,
                    HostCall operation) {
  OwnedHandle handle(CreateFileW(path.c_str(), access, defaultSharing, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL | (shared ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr));
  if (!handle.valid()) return {-1, classify(GetLastError(), operation)};
  if (!shared) return {numberOf(handle.release()), HostFault::none};
  switch (foundAt(handle.get())) {
    case Found::file:
      return {numberOf(handle.release()), HostFault::none};
    case Found::link:
      return {-1, HostFault::sharedFolderLink};
    case Found::otherReparsePoint:
      break;
  }
  OwnedHandle through(
      CreateFileW(path.c_str(), access, defaultSharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!through.valid()) return {-1, classify(GetLastError(), operation)};
  if (!sameFileHandles(handle.get(), through.get())) return {-1, HostFault::sharedFolderLink};
  return {numberOf(through.release()), HostFault::none};
}

// True for the user, SYSTEM and the Administrators: those that may write
// what the user may, as root may on POSIX.
bool ownSide(PSID sid, PSID user) {
  return EqualSid(sid, user) || IsWellKnownSid(sid, WinLocalSystemSid) ||
         IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

}  // namespace

bool windows::othersMayAddNames(PSECURITY_DESCRIPTOR folder, PSID user) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(folder, &owner, &defaulted) || owner == nullptr || !ownSide(owner, user)) {
    return true;
  }
  BOOL present = FALSE;
  PACL list = nullptr;
  if (!GetSecurityDescriptorDacl(folder, &present, &list, &defaulted)) return true;
  // No list at all lets everyone do everything.
  if (!present || list == nullptr) return true;
  constexpr ACCESS_MASK addsNames =
      FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
  for (DWORD index = 0; index < list->AceCount; ++index) {
    void* entry = nullptr;
    if (!GetAce(list, index, &entry)) return true;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    // Every kind of allowing entry holds its mask right after its header;
    // only the plain and the conditional ones hold the SID right after it.
    const bool allows = header->AceType == ACCESS_ALLOWED_ACE_TYPE ||
                        header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE ||
                        header->AceType == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
                        header->AceType == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE;
    if (!allows) continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    if ((allowed->Mask & addsNames) == 0) continue;
    const bool plainSid = header->AceType == ACCESS_ALLOWED_ACE_TYPE ||
                          header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
    if (!plainSid || !ownSide(const_cast<DWORD*>(&allowed->SidStart), user)) return true;
  }
  return false;
}

bool HostFiles::folderShared() {
  if (!folderLooked_) {
    folderLooked_ = true;
    folderShared_ = currentFolderShared();
  }
  return folderShared_;
}

FileResult HostFiles::openFile(const char* name, Access access) {
  const std::wstring path = wide(name);
  // A board file that cmd.exe made the standard output or error is held by
  // it, as DOS's sharing would hold it: the run may neither write the list
  // into it nor its screen into the board's own file.
  if (streams_.claimedBy(path)) return {-1, HostFault::sharingConflict};
  const bool shared = folderShared();
  if (access == Access::write) return openName(path, GENERIC_WRITE, OPEN_EXISTING, shared, HostCall::open);
  FileResult opened = openName(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, shared, HostCall::open);
  // The board's file is only ever read: a refusal of writing (a read-only
  // file, a write-protected disk) moves on to reading alone. A sharing
  // violation is another program's hold and stays one.
  if (opened.fault == HostFault::accessDenied || opened.fault == HostFault::writeProtected) {
    const FileResult reading = openName(path, GENERIC_READ, OPEN_EXISTING, shared, HostCall::open);
    if (reading.fault == HostFault::none || reading.fault == HostFault::sharedFolderLink) return reading;
  }
  return opened;
}

FileResult HostFiles::createFile(const char* name) {
  const std::wstring path = wide(name);
  if (streams_.claimedBy(path)) return {-1, HostFault::sharingConflict};
  // OPEN_ALWAYS, not CREATE_ALWAYS: a file that another program created
  // between our failed open and this call keeps its bytes.
  return openName(path, GENERIC_WRITE, OPEN_ALWAYS, folderShared(), HostCall::create);
}

[[gnu::hot]] CountResult HostFiles::readAt(int handle, std::int64_t offset, std::span<char> buffer) {
  // A move, then a read from there: Wine serves a read at an OVERLAPPED
  // offset through its server, some thirty times dearer than the two calls,
  // and on Windows the move is one more call of a few hundred nanoseconds.
  // A move that fails is a read that fails.
  LARGE_INTEGER at{};
  at.QuadPart = offset;
  if (!SetFilePointerEx(handleOf(handle), at, nullptr, FILE_BEGIN)) {
    return {0, classify(GetLastError(), HostCall::read)};
  }
  // A network share may deliver fewer bytes than asked for before the end
  // of the file; only a read of none is the end, and the next read goes on
  // where the last one stopped.
  std::size_t done = 0;
  while (done < buffer.size()) {
    DWORD count = 0;
    if (!ReadFile(handleOf(handle), buffer.data() + done, static_cast<DWORD>(buffer.size() - done), &count,
                  nullptr)) {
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
[[gnu::hot]] bool HostFiles::lockedAgainstReading(int, std::int64_t, std::size_t) { return false; }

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

bool HostFiles::sameFile(int handle, int other) { return sameFileHandles(handleOf(handle), handleOf(other)); }

}  // namespace quorvalist
