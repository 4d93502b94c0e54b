/*
 * Checks how the conference file is opened, read and closed, and how one raw 41-byte field becomes
 * text. Each test puts bytes into an in-memory FakeFiles under "mconf.dat", may tell it which call
 * should fail, and then drives a ConferenceFile over it. The outcome is judged from three sides:
 * the bytes returned, the failure number that failureOf catches, and the calls and open handles
 * the fake has recorded. A file must be opened before a field is read, and no path may leave a
 * handle behind.
 */
#include "listing/conference_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_error.hpp"
#include "support/board.hpp"
#include "support/failure_of.hpp"
#include "support/fake_files.hpp"

namespace quorvalist {
namespace {

using testing::CallKind;
using testing::FakeFiles;

// Shorter input leaves NUL in the rest of the field and longer input is cut at its size, so 41
// characters or more give a field with no NUL.
FieldBytes fieldOf(std::string_view bytes) {
  FieldBytes field{};
  std::copy_n(bytes.data(), std::min(bytes.size(), field.size()), field.data());
  return field;
}

// Takes the full size and does not stop at a NUL, so comparisons see the padding too.
std::string textOf(const FieldBytes& field) { return {field.data(), field.size()}; }

using testing::failureOf;

// "ab", NUL, "cd" gives "ab" and 39 spaces: what follows the first NUL is lost. Control bytes and
// 0xff pass through unchanged.
TEST(FieldText, TakesTheBytesBeforeTheFirstNulThenSpaces) {
  const struct {
    std::string bytes;  // padded with NUL to 41
    std::string text;   // padded with spaces to 41
  } cases[] = {
      {"", ""},
      {std::string(40, 'L'), std::string(40, 'L')},
      {std::string("ab\0cd", 5), "ab"},
      {" ", ""},
      {"\t\r\x1b[2J\xff", "\t\r\x1b[2J\xff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fieldText(fieldOf(c.bytes)).text(), testing::padded(c.text, 41));
  }
}

// 40 characters still leave one NUL and are accepted; 41 leave none and fail with 5. The end of
// the list has to be told from the raw bytes, since an empty field and one holding a space both
// become 41 spaces as text.
TEST(FieldText, AFieldWithoutNulIsIllegalFunctionCall) {
  EXPECT_EQ(failureOf([] { fieldText(fieldOf(std::string(41, 'x'))); }), 5);
  EXPECT_TRUE(isEndOfList(fieldOf("")));
  EXPECT_FALSE(isEndOfList(fieldOf(" ")));
}

// Positions count from 1, offsets from 0: position 21 is read at offset 20, and 256 + 21 at 276.
// With a 256-byte record and 30 more bytes the file ends at 286, so that second read finds 10
// bytes and the other 31 stay NUL.
TEST(ConferenceFile, ReadsEachFieldWithOnePositionedReadOf41Bytes) {
  FakeFiles files;
  files.files["mconf.dat"] = testing::record("first", "net") + std::string(30, 'z');
  ConferenceFile file(files);
  file.open();
  EXPECT_EQ(textOf(file.readField(21)).substr(0, 6), std::string("first\0", 6));
  // Ends inside the field: the rest reads as NUL. At and past the end: all NUL.
  EXPECT_EQ(textOf(file.readField(256 + 21)), std::string(10, 'z') + std::string(31, '\0'));
  EXPECT_EQ(textOf(file.readField(256 + 62)), std::string(41, '\0'));
  EXPECT_EQ(textOf(file.readField(100000)), std::string(41, '\0'));
  file.close();

  std::vector<testing::Call> reads;
  for (const auto& call : files.calls) {
    if (call.kind == CallKind::readAt) reads.push_back(call);
  }
  // Four fields make four reads, so a short or empty read is not tried again.
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(reads[0].offset, 20);
  EXPECT_EQ(reads[1].offset, 276);
  for (const auto& call : reads) EXPECT_EQ(call.size, 41u);
  EXPECT_EQ(files.openHandles(), 0u);
}

TEST(ConferenceFile, APositionBelowOneIsBadRecordNumber) {
  FakeFiles files;
  files.files["mconf.dat"] = "";
  ConferenceFile file(files);
  file.open();
  EXPECT_EQ(failureOf([&] { file.readField(0); }), 63);
  // Written as a subtraction because 2147483648 does not fit an int. It is the lowest int, where
  // turning a position into an offset by taking 1 away would overflow in 32 bits.
  EXPECT_EQ(failureOf([&] { file.readField(-2147483647 - 1); }), 63);
  // The position is refused before the host is asked for anything.
  EXPECT_EQ(files.count(CallKind::readAt, "mconf.dat"), 0);
}

// The counts trace the path: an open that finds nothing, a create, the close of that handle, and a
// second open whose handle is the one kept.
TEST(ConferenceFile, AnAbsentFileIsCreatedEmptyClosedAndOpenedAgain) {
  FakeFiles files;
  ConferenceFile file(files);
  file.open();
  EXPECT_TRUE(file.isOpen());
  EXPECT_EQ(files.files.at("mconf.dat"), "");
  EXPECT_EQ(files.count(CallKind::open, "mconf.dat"), 2);
  EXPECT_EQ(files.count(CallKind::create, "mconf.dat"), 1);
  EXPECT_EQ(files.count(CallKind::close, "mconf.dat"), 1);
  EXPECT_EQ(files.openHandles(), 1u);
}

TEST(ConferenceFile, ARefusedLinkIsNeverCreatedThrough) {
  // Refused at the first open, or swapped in after the file was made.
  for (const int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    FakeFiles files;
    files.failCall(CallKind::open, "mconf.dat", nth, HostFault::sharedFolderLink);
    ConferenceFile file(files);
    EXPECT_EQ(failureOf([&] { file.open(); }), 70);
    // A refusal at the first open means no create at all; at the second, the one create has
    // already happened. Hence nth - 1.
    EXPECT_EQ(files.count(CallKind::create, "mconf.dat"), nth - 1);
    EXPECT_EQ(files.openHandles(), 0u);
  }
}

// Several faults share a number, such as accessDenied, noHandle and otherRefusal with 75. The
// close row needs an absent file, because open closes a handle only after creating.
TEST(ConferenceFile, HostFaultsBecomeFailureNumbers) {
  const struct {
    CallKind kind;
    bool absent;  // the file is absent, so it must be created
    HostFault fault;
    int failure;
  } cases[] = {
      {CallKind::open, false, HostFault::pathNotFound, 76},
      {CallKind::open, false, HostFault::accessDenied, 75},
      {CallKind::open, false, HostFault::noHandle, 75},
      {CallKind::open, false, HostFault::sharingConflict, 70},
      {CallKind::open, false, HostFault::writeProtected, 70},
      {CallKind::open, false, HostFault::notReady, 71},
      {CallKind::open, false, HostFault::unknownMedium, 72},
      {CallKind::open, false, HostFault::unknownUnit, 68},
      {CallKind::open, false, HostFault::deviceError, 57},
      {CallKind::open, false, HostFault::otherRefusal, 75},
      {CallKind::open, false, HostFault::sharedFolderLink, 70},
      // A link to nothing is not created through.
      {CallKind::open, true, HostFault::sharedFolderLink, 70},
      {CallKind::create, true, HostFault::pathNotFound, 76},
      {CallKind::create, true, HostFault::sharedFolderLink, 70},
      {CallKind::create, true, HostFault::noDirectoryEntry, 67},
      {CallKind::create, true, HostFault::accessDenied, 75},
      {CallKind::create, true, HostFault::noHandle, 75},
      {CallKind::create, true, HostFault::writeProtected, 70},
      {CallKind::close, true, HostFault::deviceError, 57},
      {CallKind::readAt, false, HostFault::sharingConflict, 70},
      {CallKind::readAt, false, HostFault::deviceError, 57},
      {CallKind::readAt, false, HostFault::accessDenied, 75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "call " << static_cast<int>(c.kind) << " fault "
                                      << static_cast<int>(c.fault));
    FakeFiles files;
    if (!c.absent) files.files["mconf.dat"] = testing::record("a", "b");
    files.failCall(c.kind, "mconf.dat", 1, c.fault);
    ConferenceFile file(files);
    // Opening and reading form one step, so a row fails in whichever call its fault was planted
    // and the readAt rows get past open first.
    EXPECT_EQ(failureOf([&] {
                file.open();
                file.readField(21);
              }),
              c.failure);
    // Whatever failed, no handle is left behind once the file is closed.
    if (file.isOpen()) file.close();
    EXPECT_EQ(files.openHandles(), 0u);
  }
}

// The error is still reported, as 70, but the file already counts as closed by then, so a caller
// that catches it has nothing left to close.
TEST(ConferenceFile, AFailedCloseStillFreesTheHandle) {
  FakeFiles files;
  files.files["mconf.dat"] = "";
  files.failCall(CallKind::close, "mconf.dat", 1, HostFault::sharingConflict);
  ConferenceFile file(files);
  file.open();
  EXPECT_EQ(failureOf([&] { file.close(); }), 70);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(files.openHandles(), 0u);
}

}  // namespace
}  // namespace quorvalist
