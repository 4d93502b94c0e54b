/*
 * Exercises HostSystem on real files and a real divide trap. The HostSystemTest fixture makes a
 * scratch directory and enters it, so the tests can use short relative names, then returns and
 * deletes it. File tests pass the handle from openFile or createFile on to reads, writes and
 * closeFile, and compare the fault or count that comes back. The trap test stands apart from the
 * fixture and changes the process's SIGFPE action, which it resets at its end.
 */
#include "console/host_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/run_error.hpp"

namespace quorvalist {
namespace {

// Each case runs in a scratch directory of its own, entered for the test.
class HostSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the chosen name over the X's.
    char pattern[] = "/tmp/quorvalist-host-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory_ = pattern;
    // Saved before the move, since TearDown needs the old directory to go back to.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
  }
  void TearDown() override {
    // Leaves the scratch directory before deleting it; the saved path is absolute, so this works
    // even after a test has removed the directory it stood in.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
  }

  HostSystem host_{0, nullptr};
  std::filesystem::path directory_, previous_;
};

TEST_F(HostSystemTest, OpensCreatesReadsAndWrites) {
  // Opening does not create: "f" is still absent for createFile below.
  EXPECT_EQ(host_.openFile("f", Access::readWrite).fault, HostFault::notFound);
  FileResult created = host_.createFile("f");
  ASSERT_EQ(created.fault, HostFault::none);
  CountResult written = host_.write(created.handle, std::string_view("hello"));
  EXPECT_EQ(written.count, 5u);
  EXPECT_EQ(host_.closeFile(created.handle), HostFault::none);

  FileResult opened = host_.openFile("f", Access::readWrite);
  ASSERT_EQ(opened.fault, HostFault::none);
  char buffer[41];
  // Offset 1 of "hello" leaves 4 bytes, so the read comes back short of the 41 asked for, without
  // a fault.
  CountResult read = host_.readAt(opened.handle, 1, buffer);
  EXPECT_EQ(read.fault, HostFault::none);
  EXPECT_EQ(std::string(buffer, read.count), "ello");
  // Starting past the end of the file is a count of 0.
  EXPECT_EQ(host_.readAt(opened.handle, 1 << 20, buffer).count, 0u);
  // The file ends up with 0 bytes, although the reads before this asked for later offsets.
  EXPECT_EQ(host_.truncate(opened.handle), HostFault::none);
  EXPECT_EQ(host_.closeFile(opened.handle), HostFault::none);
  EXPECT_EQ(std::filesystem::file_size("f"), 0u);
}

// Creating over an existing file succeeds and leaves its 4 bytes in place, so emptying a file
// takes a separate truncate.
TEST_F(HostSystemTest, CreatingNeverCutsAFileThatAppeared) {
  { std::ofstream("f") << "keep"; }
  FileResult created = host_.createFile("f");
  ASSERT_EQ(created.fault, HostFault::none);
  host_.closeFile(created.handle);
  EXPECT_EQ(std::filesystem::file_size("f"), 4u);
}

TEST_F(HostSystemTest, ClassifiesTheHostsErrors) {
  std::filesystem::create_directory("dir");
  EXPECT_EQ(host_.openFile("dir", Access::readWrite).fault, HostFault::accessDenied);
  EXPECT_EQ(host_.openFile("missing/f", Access::readWrite).fault, HostFault::notFound);
  EXPECT_EQ(host_.createFile("missing/f").fault, HostFault::pathNotFound);
  { std::ofstream("plain"); }
  // "plain" is a regular file, so using it as a directory gives the same fault as a missing one.
  EXPECT_EQ(host_.createFile("plain/f").fault, HostFault::pathNotFound);

  ::mkfifo("fifo", 0600);
  FileResult fifo = host_.openFile("fifo", Access::readWrite);
  ASSERT_EQ(fifo.fault, HostFault::none);
  char buffer[41];
  // A FIFO has no positions to read at, so the positioned read fails although the open succeeded.
  EXPECT_EQ(host_.readAt(fifo.handle, 20, buffer).fault, HostFault::accessDenied);
  host_.closeFile(fifo.handle);

  FileResult full = host_.openFile("/dev/full", Access::write);
  ASSERT_EQ(full.fault, HostFault::none);
  EXPECT_EQ(host_.write(full.handle, std::string_view("x")).fault, HostFault::diskFull);
  host_.closeFile(full.handle);
}

TEST_F(HostSystemTest, AnEntryInARemovedDirectoryHasNoPath) {
  std::filesystem::create_directory("gone");
  std::filesystem::current_path("gone");
  std::filesystem::remove(directory_ / "gone");
  // The process still stands in the removed directory, where a relative name can be neither found
  // nor created.
  EXPECT_EQ(host_.openFile("mconf.dat", Access::readWrite).fault, HostFault::notFound);
  EXPECT_EQ(host_.createFile("mconf.dat").fault, HostFault::pathNotFound);
}

// The division the sanitizers would stop before it traps.
__attribute__((noinline, no_sanitize("undefined"))) int divide(int a, int b) { return a / b; }

TEST(HostSystemTrap, ADivideTrapIsDivisionByZeroAtTheTrappingStep) {
  HostSystem host(0, nullptr);
  host.trapArithmetic();
  volatile int zero = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {  // the trap works more than once
    try {
      std::string live = "a string the unwinding must free";
      // The string's 32 characters are the dividend, which keeps it in use up to the trap.
      volatile int quotient = divide(static_cast<int>(live.size()), zero);
      (void)quotient;
      // Reached if the division returns, as on processors where an integer division by zero does
      // not trap.
      ADD_FAILURE() << "no trap";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), 11);
      EXPECT_EQ(error.message(), "Division by zero");
    }
  }
  signal(SIGFPE, SIG_DFL);
}

}  // namespace
}  // namespace quorvalist
