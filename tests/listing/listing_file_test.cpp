/*
 * Checks ListingFile against FakeFiles, which keeps file contents in memory, logs each call and
 * can be told to fail one. Bytes pass through a 512-byte buffer that goes to the host only when a
 * further byte arrives or the file is closed. The old content therefore survives opening and is
 * cut away later. Tests read the call log for the order and size of the writes, and failureOf for
 * the number a failure carries, 0 meaning none.
 */
#include "listing/listing_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/run_error.hpp"
#include "support/failure_of.hpp"
#include "support/fake_files.hpp"

namespace quorvalist {
namespace {

using testing::CallKind;
using testing::FakeFiles;

constexpr const char* name = "conflist.txt";

using testing::failureOf;

TEST(ListingFile, WritesOneBlockPer512BytesAndTheRestAtClosing) {
  FakeFiles files;
  // The old content is longer than the 1520 bytes written, so the comparison after closing holds
  // only if the leftover tail was cut off.
  files.files[name] = std::string(5000, 'o');
  ListingFile file(files);
  file.open();
  std::string expected;
  for (int i = 0; i < 20; ++i) {
    file.writeChars(std::string(74, static_cast<char>('a' + i)));
    file.endLine();
    expected += std::string(74, static_cast<char>('a' + i)) + "\r\n";
  }
  // 1520 bytes: two full blocks have gone out, the third waits.
  EXPECT_EQ(files.count(CallKind::write, name), 2);
  file.close();
  EXPECT_EQ(files.files[name], expected);
  ASSERT_EQ(files.count(CallKind::write, name), 3);
  // The cut is made once for the whole file, not once per block.
  EXPECT_EQ(files.count(CallKind::truncate, name), 1);
  std::vector<std::size_t> sizes;
  for (const auto& call : files.calls) {
    if (call.kind == CallKind::write) sizes.push_back(call.size);
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{512, 512, 496}));
}

TEST(ListingFile, TheOldContentStaysUntilTheFirstBlockGoesOut) {
  FakeFiles files;
  files.files[name] = "old listing";
  ListingFile file(files);
  file.open();
  file.writeChars(std::string(512, 'x'));
  EXPECT_EQ(files.files[name], "old listing");  // a full buffer waits for its next byte
  // The 513th byte sends the full buffer out. The byte 1A itself is stored as ordinary data and
  // follows at closing.
  file.writeChar('\x1a');
  EXPECT_EQ(files.files[name], std::string(512, 'x'));
  file.close();
  EXPECT_EQ(files.files[name], std::string(512, 'x') + "\x1a");
}

TEST(ListingFile, TheBoardsOwnFileIsRefusedUnwrittenAndClosed) {
  FakeFiles files;
  files.files[name] = "the board";
  const int board = files.openFile(name, Access::readWriteOrRead).handle;
  ListingFile file(files);
  // The handle already open on the same file tells open that the listing would overwrite the
  // board. It has to find this out before any cut or write, and give up its own handle, so that
  // only the board's is left.
  EXPECT_EQ(failureOf([&] { file.open(board); }), 70);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(files.openHandles(), 1u);
  EXPECT_EQ(files.files[name], "the board");
  EXPECT_EQ(files.count(CallKind::truncate, name), 0);
  EXPECT_EQ(files.count(CallKind::write, name), 0);
}

// With no block written, closing is the last chance to remove the old listing; otherwise an empty
// run would leave it standing as if it were new.
TEST(ListingFile, ClosingCutsTheFileEvenWhenNothingWasWritten) {
  FakeFiles files;
  files.files[name] = "old listing";
  ListingFile file(files);
  file.open();
  EXPECT_EQ(files.files[name], "old listing");
  file.close();
  EXPECT_EQ(files.files[name], "");
  EXPECT_EQ(files.count(CallKind::write, name), 0);
  EXPECT_EQ(files.openHandles(), 0u);
}

TEST(ListingFile, AnAbsentFileIsCreatedClosedAndOpenedAgain) {
  FakeFiles files;
  ListingFile file(files);
  file.open();
  file.writeChars("x");
  file.close();
  EXPECT_EQ(files.files[name], "x");
  // The first open finds no file; the second follows the create and the close.
  EXPECT_EQ(files.count(CallKind::open, name), 2);
  EXPECT_EQ(files.count(CallKind::create, name), 1);
}

TEST(ListingFile, AShortWriteIsDiskFullAndTheFileIsClosedAtOnce) {
  FakeFiles files;
  files.diskSpace = 700;
  ListingFile file(files);
  file.open();
  // This succeeds although only 700 bytes fit: the first 512 go out and the second 512 stay in the
  // full buffer until the next byte pushes them.
  file.writeChars(std::string(1024, 'a'));
  EXPECT_EQ(failureOf([&] { file.writeChar('b'); }), 61);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(files.openHandles(), 0u);

  // The second block took 188 bytes before the disk was full; they stay.
  EXPECT_EQ(files.files[name], std::string(700, 'a'));
}

TEST(ListingFile, DiskFullAtClosingKeepsWhatReachedTheDisk) {
  FakeFiles files;
  files.diskSpace = 100;
  ListingFile file(files);
  file.open();
  // 300 bytes do not fill the buffer, so the disk is first touched by close, which must report the
  // failure and still release the handle.
  file.writeChars(std::string(300, 'a'));
  EXPECT_EQ(failureOf([&] { file.close(); }), 61);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(files.files[name], std::string(100, 'a'));
}

// The number depends on the call as well as the fault: otherRefusal gives 67 when creating but 75
// when truncating. The close row fails inside open, because an absent file is created, closed and
// opened again.
TEST(ListingFile, HostFaultsBecomeFailureNumbers) {
  const struct {
    CallKind kind;
    bool absent;
    HostFault fault;
    int failure;
  } cases[] = {
      {CallKind::open, false, HostFault::accessDenied, 75},
      {CallKind::open, false, HostFault::sharingConflict, 70},
      {CallKind::open, false, HostFault::noHandle, 67},
      {CallKind::open, false, HostFault::writeProtected, 70},
      {CallKind::open, false, HostFault::notReady, 71},
      {CallKind::open, false, HostFault::sharedFolderLink, 70},
      {CallKind::open, true, HostFault::sharedFolderLink, 70},
      {CallKind::create, true, HostFault::noDirectoryEntry, 67},
      {CallKind::create, true, HostFault::sharedFolderLink, 70},
      {CallKind::create, true, HostFault::accessDenied, 75},
      {CallKind::create, true, HostFault::noHandle, 67},
      {CallKind::create, true, HostFault::otherRefusal, 67},
      {CallKind::create, true, HostFault::writeProtected, 70},
      {CallKind::close, true, HostFault::deviceError, 57},
      {CallKind::write, false, HostFault::diskFull, 61},
      {CallKind::write, false, HostFault::sharingConflict, 70},
      {CallKind::write, false, HostFault::writeFault, 25},
      {CallKind::write, false, HostFault::accessDenied, 75},
      {CallKind::truncate, false, HostFault::otherRefusal, 75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "call " << static_cast<int>(c.kind) << " fault "
                                      << static_cast<int>(c.fault));
    FakeFiles files;
    if (!c.absent) files.files[name] = "old";
    // Only the first call of the kind fails, so a later close can succeed.
    files.failCall(c.kind, name, 1, c.fault);
    ListingFile file(files);
    EXPECT_EQ(failureOf([&] {
                file.open();
                // 600 bytes exceed one buffer, which brings the first truncate and write into this
                // step instead of leaving them to close.
                file.writeChars(std::string(600, 'x'));
              }),
              c.failure);
    // Some failures close the file by themselves and others may leave it open; in either case no
    // handle may remain.
    if (file.isOpen()) {
      EXPECT_EQ(failureOf([&] { file.close(); }), 0);
    }
    EXPECT_EQ(files.openHandles(), 0u);
  }
}

}  // namespace
}  // namespace quorvalist
