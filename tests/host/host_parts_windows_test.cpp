// The Win32 host's parts, on real files, processes and environment.
#include "host/host_parts.hpp"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/host_directory.hpp"
#include "host/arithmetic_trap.hpp"
#include "host/windows/windows_host.hpp"

namespace quorvalist {
namespace {

// The launcher, in a scratch directory of its own.
class HostLauncherTest : public HostDirectoryTest {
 protected:
  // A member of the fixture, so each test gets a launcher built anew, as gtest makes a new fixture
  // object for every test.
  HostLauncher launcher_;
};

// Each table row stores the result of a real call on the scratch directory, and the loop
// afterwards only compares. The rows tell a refused object from a missing way to it: opening a
// directory is accessDenied, while a missing parent, or a plain file used as one, is pathNotFound.
TEST_F(HostFilesTest, ClassifiesTheHostsErrors) {
  // Both names must exist before the table, because its initializers already make the calls: "dir"
  // for the open that is denied, "plain" for the path that runs through a file.
  std::filesystem::create_directory("dir");
  { std::ofstream("plain"); }
  const struct {
    const char* what;
    FileResult result;
    HostFault fault;
  } cases[] = {
      {"a directory", files_.openFile("dir", Access::readWriteOrRead), HostFault::accessDenied},
      {"no such directory, opening", files_.openFile("missing\\f", Access::readWriteOrRead),
       HostFault::pathNotFound},
      {"no such directory, creating", files_.createFile("missing\\f"), HostFault::pathNotFound},
      {"a file as a directory", files_.createFile("plain\\f"), HostFault::pathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result.fault, c.fault);
    // A refused call hands out -1, so there is no handle to close on these paths.
    EXPECT_EQ(c.result.handle, -1);
  }
}

// The lock is taken through a second handle of the same process, which is enough for a conflict,
// as Windows ties a byte-range lock to the handle that took it.
TEST_F(HostFilesTest, ALockedRegionIsASharingConflictWhereWindowsEnforcesIt) {
  { std::ofstream("mconf.dat") << std::string(512, 'x'); }
  // Full sharing here lets openFile succeed below, so that only the read can meet the lock.
  HANDLE board = CreateFileW(L"mconf.dat", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(board, INVALID_HANDLE_VALUE);
  // LockFileEx takes the start of the region from this structure alone. With 276 and a length of
  // 41 the lock covers bytes 276 to 316, exactly those the read asks for. The other members must
  // be zero, since OffsetHigh is part of the start.
  OVERLAPPED at{};
  at.Offset = 276;
  // Failing at once turns a lock that cannot be had into a failed assertion instead of a test that
  // hangs.
  ASSERT_TRUE(LockFileEx(board, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 41, 0, &at));
  const FileResult opened = files_.openFile("mconf.dat", Access::readWriteOrRead);
  ASSERT_EQ(opened.fault, HostFault::none);
  char field[41];
  const CountResult read = files_.readAt(opened.handle, 276, field);
  EXPECT_EQ(files_.closeFile(opened.handle), HostFault::none);
  // Unlocking needs the same start and length as the lock, hence the same structure and 41 again.
  UnlockFileEx(board, 0, 41, 0, &at);
  CloseHandle(board);
  // Windows refuses the read with a lock violation; Wine enforces no
  // byte-range lock and reads, so there only the mapping is checked.
  EXPECT_EQ(windows::classify(ERROR_LOCK_VIOLATION, HostCall::read), HostFault::sharingConflict);
  // Only a faultless read of all 41 bytes counts as a host without enforcement. A short read with
  // no fault enters the branch and fails there.
  if (read.fault != HostFault::none || read.count != sizeof field) {
    EXPECT_EQ(read.fault, HostFault::sharingConflict);
  }
}

// The same error code must be told apart by the call that met it, which is why classify takes a
// HostCall. Both disk-full codes are run through all three calls, so neither can be mapped for one
// call and forgotten for another.
TEST(WindowsFault, NoRoomForANewFileIsNoDirectoryEntryAndNoRoomToWriteIsAFullDisk) {
  for (const DWORD error : {DWORD{ERROR_DISK_FULL}, DWORD{ERROR_HANDLE_DISK_FULL}}) {
    SCOPED_TRACE(error);
    EXPECT_EQ(windows::classify(error, HostCall::create), HostFault::noDirectoryEntry);
    EXPECT_EQ(windows::classify(error, HostCall::write), HostFault::diskFull);
    EXPECT_EQ(windows::classify(error, HostCall::other), HostFault::diskFull);
  }
}

TEST_F(HostFilesTest, AFileHeldWithoutSharingIsASharingConflict) {
  { std::ofstream("mconf.dat") << "x"; }
  // Share mode 0 refuses every later open until this handle is closed, so it has to go before the
  // second half can open the file.
  HANDLE held = CreateFileW(L"mconf.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(files_.openFile("mconf.dat", Access::readWriteOrRead).fault, HostFault::sharingConflict);
  CloseHandle(held);

  // Ours is opened with the default sharing: others may still read it.
  FileResult ours = files_.openFile("mconf.dat", Access::readWriteOrRead);
  ASSERT_EQ(ours.fault, HostFault::none);
  // The reader must allow writing as well, because sharing is checked both ways: if it shared
  // reading only, the write access our handle may hold would refuse it, whatever our own sharing
  // says.
  HANDLE reader = CreateFileW(L"mconf.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  files_.closeFile(ours.handle);
}

// The user the test runs as, as a SID string.
std::wstring userSid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  // The SID lies in this buffer behind the TOKEN_USER that points to it, so the buffer must live
  // until the conversion is done. A SID takes at most 68 bytes, which leaves ample room.
  char buffer[256];
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  CloseHandle(token);
  wchar_t* text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
  // Copied before LocalFree gives back the text the conversion allocated.
  std::wstring sid = text;
  LocalFree(text);
  return sid;
}

// Only descriptors built in memory are judged here; no folder is touched. The user's SID goes in
// twice: inside the descriptor's text, and as the argument saying whose rights do not count as
// another's.
TEST(HostFilesWindows, AFolderIsSharedWhenAnotherMayAddNamesToIt) {
  const std::wstring user = userSid();
  // The rows turn on the bits 0x2 and 0x4, adding a file and adding a folder. 0x1200a9 has
  // neither, so everyone holding it shares nothing; 0x1301bf has both, so it does. Rights that
  // lead there indirectly count too, such as changing the list, and so does a foreign owner.
  const struct {
    const wchar_t* what;
    const wchar_t* descriptor;  // SDDL; %U stands for the user
    bool shared;
  } cases[] = {
      {L"the user's own, read by everyone (Wine's 755)",
       L"O:%UD:(A;OICI;FA;;;SY)(A;OICI;FA;;;%U)(A;OICI;0x1200a9;;;WD)", false},
      {L"a profile folder", L"O:%UD:(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;FA;;;%U)", false},
      {L"the Administrators' own", L"O:BA D:(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)", false},
      {L"what is only handed down to files made inside", L"O:%UD:(A;OICI;FA;;;%U)(A;OICIIO;GA;;;CO)", false},
      {L"everyone may write (Wine's 777)", L"O:%UD:(A;OICI;FA;;;%U)(A;OICI;0x1301ff;;;WD)", true},
      {L"a folder made in C:\\", L"O:%UD:(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1301bf;;;AU)", true},
      {L"the users may add a file", L"O:%UD:(A;;FA;;;%U)(A;;0x2;;;BU)", true},
      {L"the users may add a folder", L"O:%UD:(A;;FA;;;%U)(A;;0x4;;;BU)", true},
      {L"everyone may change the list", L"O:%UD:(A;;FA;;;%U)(A;;WD;;;WD)", true},
      {L"the users may write, generically", L"O:%UD:(A;;FA;;;%U)(A;;GW;;;BU)", true},
      {L"a denial does not take an allowance back", L"O:%UD:(D;;FA;;;WD)(A;;FA;;;%U)(A;;FA;;;WD)", true},
      {L"another user's (Wine's owner of another uid)", L"O:AN D:(A;OICI;FA;;;SY)(A;OICI;FA;;;AN)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(windows::narrow(c.what));
    std::wstring text = c.descriptor;
    // Most rows name the user twice, as owner and in an entry. Each two-character %U gives way to
    // the whole SID, and the search goes on behind the inserted text.
    for (std::size_t at = 0; (at = text.find(L"%U", at)) != std::wstring::npos; at += user.size()) {
      text.replace(at, 2, user);
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor,
                                                                     nullptr))
        << windows::narrow(text);
    PSID sid = nullptr;
    ConvertStringSidToSidW(user.c_str(), &sid);
    EXPECT_EQ(windows::othersMayAddNames(descriptor, sid), c.shared) << windows::narrow(text);
    LocalFree(sid);
    LocalFree(descriptor);
  }
  // No list at all lets everyone in (Wine's SDDL makes an empty list of
  // NO_ACCESS_CONTROL, so the descriptor is made by hand).
  PSID sid = nullptr;
  ConvertStringSidToSidW(user.c_str(), &sid);
  // This descriptor only points at the SID and copies nothing, so the SID may be freed only after
  // the check.
  SECURITY_DESCRIPTOR open{};
  InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorOwner(&open, sid, FALSE);
  // Present but null means no restriction at all, whereas a list that is present and empty would
  // let nobody in.
  SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
  EXPECT_TRUE(windows::othersMayAddNames(&open, sid));
  LocalFree(sid);
}

TEST_F(HostFilesTest, InAFolderOthersMayWriteASecondNameOfAFileIsRefused) {
  // Wine shows no reparse point, but a hard link it does: a second name
  // of a file is refused where another may add names, as a link is.
  { std::ofstream("target") << "target"; }
  ASSERT_TRUE(CreateHardLinkW(L"mconf.dat", L"target", nullptr));
  ASSERT_TRUE(CreateHardLinkW(L"conflist.txt", L"target", nullptr));
  {
    // Written by the user alone: the names are opened as ever.
    HostStreams streams;
    // Each half makes its own HostFiles, so nothing the first object may keep about the folder can
    // reach the second half, where the folder's rights have changed.
    HostFiles files(streams);
    for (const Access access : {Access::readWriteOrRead, Access::write}) {
      const FileResult opened = files.openFile(access == Access::write ? "conflist.txt" : "mconf.dat", access);
      ASSERT_EQ(opened.fault, HostFault::none);
      files.closeFile(opened.handle);
    }
  }
  // Everyone may add a file, as Wine shows a folder of mode 777.
  PSECURITY_DESCRIPTOR open = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      (L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + userSid() + L")(A;OICI;0x1301ff;;;WD)").c_str(), SDDL_REVISION_1,
      &open, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL list = nullptr;
  // The list points into the descriptor, so the descriptor is freed only after the folder has
  // taken the list over.
  GetSecurityDescriptorDacl(open, &present, &list, &defaulted);
  const std::wstring folder = directory_.wstring();
  // Only the access list is replaced. The owner stays as it was, so the refusals below come from
  // what everyone may now do, not from a foreign owner.
  ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  LocalFree(open);
  HostStreams streams;
  HostFiles files(streams);
  EXPECT_EQ(files.openFile("mconf.dat", Access::readWriteOrRead).fault, HostFault::sharedFolderLink);
  EXPECT_EQ(files.openFile("conflist.txt", Access::write).fault, HostFault::sharedFolderLink);
  EXPECT_EQ(files.createFile("conflist.txt").fault, HostFault::sharedFolderLink);
  // What has one name is opened as ever.
  { std::ofstream("plain") << "plain"; }
  // Made in the same open folder, this file shows that the second name causes the refusal and not
  // the folder alone.
  const FileResult plain = files.openFile("plain", Access::readWriteOrRead);
  EXPECT_EQ(plain.fault, HostFault::none);
  if (plain.fault == HostFault::none) files.closeFile(plain.handle);
  std::ifstream target("target");
  // Unchanged bytes show that neither the refused calls nor the earlier open for writing cut the
  // file behind the links.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "target");
}

TEST_F(HostLauncherTest, TheEnvironmentHasItsNamesInCapitals) {
  // Name and value are both in mixed case, so the test can see that the name alone is turned into
  // capitals.
  SetEnvironmentVariableW(L"QuorvalistProbe", L"Mixed\\Case=Value");
  bool found = false;
  for (const char* const* entry = launcher_.environment(); *entry != nullptr; ++entry) {
    if (std::string(*entry) == "QUORVALISTPROBE=Mixed\\Case=Value") found = true;
    // The old spelling must be gone altogether, not kept beside the one in capitals.
    EXPECT_EQ(std::string(*entry).find("QuorvalistProbe"), std::string::npos);
  }
  EXPECT_TRUE(found);
  // A null value deletes the variable, so later tests in this process do not inherit it.
  SetEnvironmentVariableW(L"QuorvalistProbe", nullptr);
}

TEST_F(HostLauncherTest, RunsAProgramAndTellsWhyOneCannotStart) {
  const std::string interpreter = launcher_.defaultInterpreter();
  EXPECT_TRUE(std::filesystem::exists(interpreter)) << interpreter;
  EXPECT_EQ(std::filesystem::path(interpreter).filename(), "cmd.exe");

  // The arguments reach cmd.exe as one line, as typed: it runs the command.
  EXPECT_EQ(launcher_.runProgram(interpreter, {"/C", "echo made>made.txt"}, nullptr), Launch::ended);
  // The file is read without any pause, so runProgram must return only once cmd.exe has finished
  // writing it.
  std::ifstream made("made.txt");
  std::string line;
  std::getline(made, line);
  EXPECT_EQ(line, "made");

  EXPECT_EQ(launcher_.runProgram("C:\\no\\such\\interpreter.exe", {"/C", "x"}, nullptr), Launch::refused);
  // A quotation mark cannot be part of a Windows file name, and it would also upset the quoting of
  // a command line.
  EXPECT_EQ(launcher_.runProgram("cmd\".exe", {}, nullptr), Launch::refused);
  { std::ofstream("notaprogram.exe") << "plain text"; }
  // This file exists but holds no program, so finding the name is not enough for a start.
  EXPECT_EQ(launcher_.runProgram("notaprogram.exe", {"/C", "x"}, nullptr), Launch::refused);
}

TEST(HostLauncherWindows, AStartThatFailsIsCountedAsEveryOtherStepCountsIt) {
  // No handle is "Too many files", no memory "Out of memory"; whatever
  // else keeps a program from starting is a refusal.
  const struct {
    DWORD error;
    Launch launch;
  } cases[] = {
      {ERROR_TOO_MANY_OPEN_FILES, Launch::noHandle}, {ERROR_NOT_ENOUGH_MEMORY, Launch::noMemory},
      {ERROR_OUTOFMEMORY, Launch::noMemory},         {ERROR_FILE_NOT_FOUND, Launch::refused},
      {ERROR_BAD_EXE_FORMAT, Launch::refused},       {ERROR_ACCESS_DENIED, Launch::refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(windows::launchFailure(c.error), c.launch);
  }
}

TEST(HostProcessWindows, AStandardHandleThatIsNotOpenBecomesTheNullDevice) {
  // A value that names no open handle, as a careless parent may hand one.
  HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE stale = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x7FF0));
  // Set before HostProcess is built, because its constructor is what has to find the stale handle
  // and replace it.
  SetStdHandle(STD_ERROR_HANDLE, stale);
  HostProcess process;
  HANDLE now = GetStdHandle(STD_ERROR_HANDLE);
  DWORD flags = 0;
  const bool open = GetHandleInformation(now, &flags) != 0;
  const DWORD type = GetFileType(now);
  // The handle's state is gathered first and the saved handle put back before any expectation, so
  // a failure still leaves the process its own error stream.
  SetStdHandle(STD_ERROR_HANDLE, saved);
  EXPECT_NE(now, stale);
  EXPECT_TRUE(open);
  EXPECT_EQ(type, static_cast<DWORD>(FILE_TYPE_CHAR));
  // The replacement is the test's to close; the stale value was never opened here.
  if (now != stale) CloseHandle(now);
}

TEST(HostProcessWindows, TheCodeSegmentIsWhereTheProgramWasLoaded) {
  HostProcess process;
  const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  // Bits 16 to 31 of the load address: a base of 0x140000000 shifts to 0x14000, and the cast keeps
  // 0x4000.
  EXPECT_EQ(process.codeSegment(), static_cast<std::uint16_t>(base >> 16));
  // Under CTest the standard handles are pipes and files, not the console.
  HostTerminalCapabilities capabilities;
  EXPECT_FALSE(capabilities.outputIsTerminal());
  EXPECT_EQ(capabilities.terminalSize(), TerminalSize{});
}

// Divisions the compiler cannot see through.
__attribute__((noinline)) int divide(int a, int b) { return a / b; }

// INT32_MIN divided by -1 would be 2147483648, which no int holds, so the processor traps as it
// does for zero. Both must arrive as the same kind.
TEST(HostProcessTrap, ArithmeticTrapsAreThrownAtTheTrappingInstruction) {
  HostProcess process;
  process.trapArithmetic();
  volatile int zero = 0;
  volatile int minusOne = -1;
  const struct {
    int dividend;
    // A reference to a volatile, so the divisor is read at each division and cannot be folded into
    // the table.
    const volatile int& divisor;
  } cases[] = {
      {7, zero},
      {7, zero},  // the trap works more than once
      {INT32_MIN, minusOne},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dividend);
    try {
      // Too long for the string's inner buffer, so it owns heap memory that the throw out of
      // divide must release. Its size times 0 uses the string in the call without changing the
      // dividend.
      std::string live = "a string the unwinding must free";
      volatile int quotient = divide(c.dividend + static_cast<int>(live.size()) * 0, c.divisor);
      (void)quotient;
      ADD_FAILURE() << "no trap";
    } catch (const ArithmeticTrap& trap) {
      EXPECT_EQ(trap.kind, ArithmeticTrap::Kind::division);
    }
  }
}

}  // namespace
}  // namespace quorvalist
