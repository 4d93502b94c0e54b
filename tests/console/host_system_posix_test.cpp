// The POSIX host's answers: its errors, a vanished directory, arithmetic traps.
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

#include "console/host_directory.hpp"
#include "console/run_error.hpp"

namespace quorvalist {
namespace {

TEST_F(HostSystemTest, ClassifiesTheHostsErrors) {
  std::filesystem::create_directory("dir");
  EXPECT_EQ(host_.openFile("dir", Access::readWrite).fault, HostFault::accessDenied);
  // A missing directory is notFound when opening but pathNotFound when creating, where a missing
  // file alone would be no error.
  EXPECT_EQ(host_.openFile("missing/f", Access::readWrite).fault, HostFault::notFound);
  EXPECT_EQ(host_.createFile("missing/f").fault, HostFault::pathNotFound);
  { std::ofstream("plain"); }
  EXPECT_EQ(host_.createFile("plain/f").fault, HostFault::pathNotFound);

  ::mkfifo("fifo", 0600);
  // On Linux a FIFO opened for both reading and writing does not wait for a peer, so the test
  // cannot hang here.
  FileResult fifo = host_.openFile("fifo", Access::readWrite);
  ASSERT_EQ(fifo.fault, HostFault::none);
  char buffer[41];
  EXPECT_EQ(host_.readAt(fifo.handle, 20, buffer).fault, HostFault::accessDenied);
  host_.closeFile(fifo.handle);

  // Linux lets this device be opened, then fails writes to it for lack of space.
  FileResult full = host_.openFile("/dev/full", Access::write);
  ASSERT_EQ(full.fault, HostFault::none);
  EXPECT_EQ(host_.write(full.handle, std::string_view("x")).fault, HostFault::diskFull);
  host_.closeFile(full.handle);
}

TEST_F(HostSystemTest, AnEntryInARemovedDirectoryHasNoPath) {
  std::filesystem::create_directory("gone");
  std::filesystem::current_path("gone");
  // The path is absolute because the process now stands inside "gone", where a relative one would
  // look for gone/gone.
  std::filesystem::remove(directory_ / "gone");
  EXPECT_EQ(host_.openFile("mconf.dat", Access::readWrite).fault, HostFault::notFound);
  EXPECT_EQ(host_.createFile("mconf.dat").fault, HostFault::pathNotFound);
}

// The division the sanitizers would stop before it traps.
__attribute__((noinline, no_sanitize("undefined"))) int divide(int a, int b) { return a / b; }

TEST(HostSystemTrap, ADivideTrapIsDivisionByZeroAtTheTrappingStep) {
  HostSystem host(0, nullptr);
  host.trapArithmetic();
  // Volatile keeps the compiler from working out the division beforehand.
  volatile int zero = 0;
  // A signal is normally blocked while its handler runs, and an exception leaving the handler
  // skips the return that unblocks it; a second trap would expose that.
  for (int attempt = 0; attempt < 2; ++attempt) {  // the trap works more than once
    try {
      std::string live = "a string the unwinding must free";
      volatile int quotient = divide(static_cast<int>(live.size()), zero);
      (void)quotient;
      ADD_FAILURE() << "no trap";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), 11);
      EXPECT_EQ(error.message(), "Division by zero");
    }
  }
  // The signal's action belongs to the whole process, so it is put back for whatever runs next.
  signal(SIGFPE, SIG_DFL);
}

}  // namespace
}  // namespace quorvalist
