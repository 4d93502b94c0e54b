/*
 * Runs the conference listing against a fake host and checks what it leaves behind: exit status,
 * screen output, the text of conflist.txt, call counts and open handles. Apart from the first
 * test, which converts traps directly, each test fills mconf.dat and sets up its faults or limits
 * on the host before building a FakeRun, because building it performs the whole run. The host
 * outlives the run, so its files and recorded calls are inspected afterwards. Failure cases tie
 * each fault to an error number, which is also the exit status, and to a report whose address
 * tells which step failed.
 */
#include "run/listing_run.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/board.hpp"
#include "support/fake_host.hpp"
#include "support/fake_run.hpp"

namespace quorvalist {
namespace {

using testing::CallKind;
using testing::FakeHost;
using testing::fileLine;
using testing::record;

// Runs the listing on the fake host with its standard output redirected;
// `output` is everything written there.
struct FakeRun {
  // Borrowed, so the host must outlive this object; tests go on reading its files and call counts
  // after the run.
  FakeHost& host;
  int status = 0;
  std::string output;

  // The listing runs to its end here, so a file or fault added to the host later has no effect on
  // it.
  explicit FakeRun(FakeHost& fake) : host(fake) {
    status = testing::runListing(host, CommandLine(""));
    output = host.streams.output;
  }
  // What followed the screen's text: the failure report, if any.
  std::string report() const {
    // The cut falls between the two line ends: for "text\r\n\r\nDisk full\r\n" the result is
    // "\r\nDisk full\r\n". Since it reaches to the end of the output, comparing it whole also
    // catches a second report or stray text after the first.
    std::size_t at = output.find("\r\n\r\n");
    return at == std::string::npos ? "" : output.substr(at + 2);
  }
};

TEST(ListingRun, AnArithmeticTrapIsTheRunsOwnFailure) {
  const struct {
    ArithmeticTrap::Kind kind;
    int number;
    const char* message;
  } cases[] = {
      {ArithmeticTrap::Kind::division, 11, "Division by zero"},
      {ArithmeticTrap::Kind::overflow, 6, "Overflow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const RunError error = runErrorOf(ArithmeticTrap{c.kind});
    EXPECT_EQ(error.number(), c.number);
    EXPECT_EQ(error.message(), c.message);
  }
}

TEST(ListingRun, ListsEveryConferenceWithTwoReadsEach) {
  FakeHost host;
  // The fourth record's empty description ends the listing, so neither its network nor the fifth
  // record is read. An empty network, as in the third record, is listed like any other.
  host.files.files["mconf.dat"] = record("General chat", "none") + record("Sysop", "FidoNet") +
                              record("Files", "") + record("", "never read") +
                              record("After the end", "x");
  // Longer than the new listing, so leftovers would show if the old text were overwritten without
  // being cut off.
  host.files.files["conflist.txt"] = std::string(1000, 'o');
  FakeRun run(host);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(host.files.files["conflist.txt"], fileLine("    1", "General chat", "none") +
                                              fileLine("    2", "Sysop", "FidoNet") +
                                              fileLine("    3", "Files", ""));
  // Two reads for each of the three listed records, plus the description that ends the list: 3 * 2
  // + 1 = 7.
  EXPECT_EQ(host.files.count(CallKind::readAt, "mconf.dat"), 7);
  // The three lines reach the file together in one write, not one write per line.
  EXPECT_EQ(host.files.count(CallKind::write, "conflist.txt"), 1);
  EXPECT_EQ(run.output.find("QUORVALS"), std::string::npos);
  EXPECT_EQ(host.files.openHandles(), 0u);
}

TEST(ListingRun, AFailureStopsTheRunAtItsStep) {
  const struct {
    const char* what;
    int conferences;  // lines listed before the failure; -1: the listing is untouched
    CallKind kind;
    const char* name;
    // Counts from 1 among calls of this kind on this file. Reads alternate description and
    // network, so read 3 is the second record's description and read 4 its network; both leave one
    // finished line.
    int nth;
    HostFault fault;
    int failure;
    const char* report;
  } cases[] = {
      {"open mconf.dat", -1, CallKind::open, "mconf.dat", 1, HostFault::accessDenied, 75,
       "Path/File access error in module QUORVALS at address 1A2B:0041"},
      {"open conflist.txt", -1, CallKind::open, "conflist.txt", 1, HostFault::sharingConflict, 70,
       "Permission denied in module QUORVALS at address 1A2B:004A"},
      {"read a description", 1, CallKind::readAt, "mconf.dat", 3, HostFault::deviceError, 57,
       "Device I/O error in module QUORVALS at address 1A2B:0063"},
      {"read a network", 1, CallKind::readAt, "mconf.dat", 4, HostFault::sharingConflict, 70,
       "Permission denied in module QUORVALS at address 1A2B:0081"},
      {"no free handle for conflist.txt", -1, CallKind::open, "conflist.txt", 1,
       HostFault::noHandle, 67, "Too many files in module QUORVALS at address 1A2B:004A"},
      {"drive not ready for mconf.dat", -1, CallKind::open, "mconf.dat", 1, HostFault::notReady,
       71, "Disk not ready in module QUORVALS at address 1A2B:0041"},
      {"unknown unit reading a description", 0, CallKind::readAt, "mconf.dat", 1,
       HostFault::unknownUnit, 68, "Device unavailable in module QUORVALS at address 1A2B:0063"},
      {"unknown medium reading a network", 1, CallKind::readAt, "mconf.dat", 4,
       HostFault::unknownMedium, 72, "Disk-media error in module QUORVALS at address 1A2B:0081"},
      {"locked region of mconf.dat", 0, CallKind::readAt, "mconf.dat", 2,
       HostFault::sharingConflict, 70, "Permission denied in module QUORVALS at address 1A2B:0081"},
      {"close mconf.dat", 2, CallKind::close, "mconf.dat", 1, HostFault::otherRefusal, 75,
       "Path/File access error in module QUORVALS at address 1A2B:0102"},
      {"close conflist.txt", 2, CallKind::close, "conflist.txt", 1, HostFault::writeFault, 25,
       "Device fault in module QUORVALS at address 1A2B:0102"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    // No record with an empty description follows, so the cases that fail at closing also show
    // that the end of the file ends the listing after two lines.
    host.files.files["mconf.dat"] = record("one", "net") + record("two", "net");
    host.files.files["conflist.txt"] = "old";
    host.files.failCall(c.kind, c.name, c.nth, c.fault);
    FakeRun run(host);
    EXPECT_EQ(run.report(), "\r\n" + std::string(c.report) + "\r\n");
    EXPECT_EQ(run.status, c.failure);
    // Stays empty for 0 conferences: once conflist.txt has been opened its "old" text is gone,
    // even when the first record fails.
    std::string expected;
    if (c.conferences >= 1) expected += fileLine("    1", "one", "net");
    if (c.conferences >= 2) expected += fileLine("    2", "two", "net");
    // Opening mconf.dat failed: the listing was never opened and stays.
    EXPECT_EQ(host.files.files["conflist.txt"], c.conferences < 0 ? "old" : expected);
    // Holds for the close cases too: a handle whose close reports a failure still counts as
    // released.
    EXPECT_EQ(host.files.openHandles(), 0u);
  }
}

TEST(ListingRun, AFieldWithoutNulStopsBeforeItsRecordIsWritten) {
  const struct {
    std::string third;
    const char* report;
    // The first two records take four reads. A bad description stops the run at the fifth, before
    // the network is read; a bad network is found only after the sixth.
    int reads;
  } cases[] = {
      {record(std::string(41, 'D'), "net"),
       "Illegal function call in module QUORVALS at address 1A2B:0070", 5},
      {record("desc", std::string(41, 'N')),
       "Illegal function call in module QUORVALS at address 1A2B:008E", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    FakeHost host;
    host.files.files["mconf.dat"] = record("one", "a") + record("two", "b") + c.third;
    FakeRun run(host);
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.report(), "\r\n" + std::string(c.report) + "\r\n");
    EXPECT_EQ(host.files.files["conflist.txt"], fileLine("    1", "one", "a") + fileLine("    2", "two", "b"));
    EXPECT_EQ(host.files.count(CallKind::readAt, "mconf.dat"), c.reads);
  }
}

TEST(ListingRun, DiskFullWhileClosingIsReportedOnceAndKeepsWhatReachedTheDisk) {
  FakeHost host;
  host.files.files["mconf.dat"] = record("one", "a") + record("two", "b");
  // Less than the two lines need, so the shortage shows only when the buffered listing is written
  // out at closing, hence the same address as a failed close.
  host.files.diskSpace = 100;
  FakeRun run(host);
  EXPECT_EQ(run.status, 61);
  EXPECT_EQ(run.report(), "\r\nDisk full in module QUORVALS at address 1A2B:0102\r\n");
  // The listing is cut at byte 100, in the middle of a line; the part that fitted is kept rather
  // than removed.
  EXPECT_EQ(host.files.files["conflist.txt"], (fileLine("    1", "one", "a") + fileLine("    2", "two", "b")).substr(0, 100));
  EXPECT_EQ(host.files.openHandles(), 0u);
}

}  // namespace
}  // namespace quorvalist
