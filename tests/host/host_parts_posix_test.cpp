// The POSIX host's parts: the files' errors, a vanished directory, names in
// other letters' case, links in a folder that others may write, devices,
// closed standard handles, and the signals that end or stop the program,
// each given the terminal back first.
#include "host/host_parts.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "host/host_directory.hpp"
#include "host/arithmetic_trap.hpp"
#include "support/child_end.hpp"

namespace quorvalist {
namespace {

TEST_F(HostFilesTest, ClassifiesTheHostsErrors) {
  std::filesystem::create_directory("dir");
  EXPECT_EQ(files_.openFile("dir", Access::readWriteOrRead).fault, HostFault::accessDenied);
  EXPECT_EQ(files_.openFile("missing/f", Access::readWriteOrRead).fault, HostFault::notFound);
  EXPECT_EQ(files_.createFile("missing/f").fault, HostFault::pathNotFound);
  { std::ofstream("plain"); }
  EXPECT_EQ(files_.createFile("plain/f").fault, HostFault::pathNotFound);

  ::mkfifo("fifo", 0600);
  FileResult fifo = files_.openFile("fifo", Access::readWriteOrRead);
  ASSERT_EQ(fifo.fault, HostFault::none);
  char buffer[41];
  EXPECT_EQ(files_.readAt(fifo.handle, 20, buffer).fault, HostFault::accessDenied);
  // In two steps the second tells the first's fault, as the read left it.
  const std::ptrdiff_t part = files_.readPartAt(fifo.handle, 20, buffer);
  EXPECT_EQ(part, -1);
  EXPECT_EQ(files_.finishReadAt(fifo.handle, 20, buffer, part).fault, HostFault::accessDenied);
  files_.closeFile(fifo.handle);

  FileResult full = files_.openFile("/dev/full", Access::write);
  ASSERT_EQ(full.fault, HostFault::none);
  EXPECT_EQ(files_.write(full.handle, std::string_view("x")).fault, HostFault::diskFull);
  files_.closeFile(full.handle);
}

TEST_F(HostFilesTest, ATerminalIsNoFileToWrite) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  // Held open, so that the terminal does not hang up when the host lets go.
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  std::filesystem::create_symlink(::ptsname(master), "conflist.txt");
  EXPECT_EQ(files_.openFile("conflist.txt", Access::write).fault, HostFault::terminal);
  // Nothing reached it.
  pollfd waiting{master, POLLIN, 0};
  EXPECT_EQ(::poll(&waiting, 1, 0), 0);
  ::close(slave);
  ::close(master);
}

TEST_F(HostFilesTest, AnEntryInARemovedDirectoryHasNoPath) {
  std::filesystem::create_directory("gone");
  std::filesystem::current_path("gone");
  std::filesystem::remove(directory_ / "gone");
  EXPECT_EQ(files_.openFile("mconf.dat", Access::readWriteOrRead).fault, HostFault::notFound);
  EXPECT_EQ(files_.createFile("mconf.dat").fault, HostFault::pathNotFound);
}

// What an open handle reads: the file it was opened on.
std::string contentOf(Files& files, const char* name) {
  FileResult opened = files.openFile(name, Access::readWriteOrRead);
  if (opened.fault != HostFault::none) return "<" + std::to_string(static_cast<int>(opened.fault)) + ">";
  char buffer[41];
  CountResult read = files.readAt(opened.handle, 0, buffer);
  files.closeFile(opened.handle);
  return std::string(buffer, read.count);
}

TEST_F(HostFilesTest, ANameNotThereAsWrittenIsFoundInOtherLettersCase) {
  { std::ofstream("Mconf.Dat") << "mixed"; }
  { std::ofstream("MCONF.DAT") << "upper"; }
  { std::ofstream("mconf.dat.old") << "longer"; }
  // Of the two, the first in byte order ('C' comes before 'c').
  EXPECT_EQ(contentOf(files_, "mconf.dat"), "upper");
  { std::ofstream("mconf.dat") << "exact"; }
  // The exact name wins over byte order, which alone would still pick "MCONF.DAT", since 'M' comes
  // before 'm'.
  EXPECT_EQ(contentOf(files_, "mconf.dat"), "exact");
  EXPECT_EQ(contentOf(files_, "conflist.txt"), "<1>");  // notFound
}

TEST_F(HostFilesTest, InAFolderOthersMayWriteNoNameIsOpenedOrCreatedThroughALink) {
  { std::ofstream("target") << "target"; }
  { std::ofstream("LIST.TXT") << "upper"; }
  { std::ofstream("BOARD.DAT") << "board"; }
  std::filesystem::create_symlink("target", "mconf.dat");
  std::filesystem::create_symlink("target", "CONFLIST.TXT");
  std::filesystem::create_symlink("missing", "dangling");
  std::filesystem::create_symlink("missing", "list.txt");
  const auto refusedAt = [](mode_t mode) {
    SCOPED_TRACE(::testing::Message() << std::oct << mode);
    ASSERT_EQ(::chmod(".", mode), 0);
    // The folder is looked at once, at the first open.
    HostStreams streams;
    HostFiles files(streams);
    EXPECT_EQ(files.openFile("mconf.dat", Access::readWriteOrRead).fault, HostFault::sharedFolderLink);
    EXPECT_EQ(files.openFile("mconf.dat", Access::write).fault, HostFault::sharedFolderLink);
    // In another case too.
    EXPECT_EQ(files.openFile("conflist.txt", Access::write).fault, HostFault::sharedFolderLink);
    // A link to nothing is refused, not missing: nothing is made at its
    // end, and the other case (LIST.TXT) is not looked for.
    EXPECT_EQ(files.openFile("dangling", Access::readWriteOrRead).fault, HostFault::sharedFolderLink);
    EXPECT_EQ(files.createFile("dangling").fault, HostFault::sharedFolderLink);
    EXPECT_EQ(files.openFile("list.txt", Access::write).fault, HostFault::sharedFolderLink);
    // What is no link is opened as ever, in any case.
    EXPECT_EQ(contentOf(files, "board.dat"), "board");
  };
  refusedAt(0777);
  refusedAt(01777);  // sticky: others still add names
  refusedAt(0757);
  EXPECT_FALSE(std::filesystem::exists("missing"));
  std::ifstream target("target");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "target");
  std::ifstream upper("LIST.TXT");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(upper), {}), "upper");

  // Written by the user (or root) alone, the folder's links are followed.
  ASSERT_EQ(::chmod(".", 0755), 0);
  HostStreams streams;
  HostFiles files(streams);
  EXPECT_EQ(contentOf(files, "mconf.dat"), "target");
  EXPECT_EQ(contentOf(files, "conflist.txt"), "target");
  FileResult made = files.createFile("dangling");
  ASSERT_EQ(made.fault, HostFault::none);
  files.closeFile(made.handle);
  EXPECT_TRUE(std::filesystem::exists("missing"));
}

TEST_F(HostFilesTest, OnlyARegularFileIsCut) {
  { std::ofstream("f") << "content"; }
  ::mkfifo("fifo", 0600);
  // Held open for reading, so that opening it for writing does not wait.
  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
  // The system refuses to cut a device or a fifo, yet truncate must report none for them too. The
  // 7 bytes of "f" are what must be gone at the end.
  for (const char* name : {"f", "/dev/null", "fifo"}) {
    SCOPED_TRACE(name);
    FileResult opened = files_.openFile(name, Access::write);
    ASSERT_EQ(opened.fault, HostFault::none);
    EXPECT_EQ(files_.truncate(opened.handle), HostFault::none);
    files_.closeFile(opened.handle);
  }
  ::close(reader);
  EXPECT_EQ(std::filesystem::file_size("f"), 0u);
}

using testing::childTime;
using testing::endOf;
using testing::readTerminal;

// Runs `body` in a child whose standard handles are the slave of a new
// pseudo-terminal; gives what the child wrote to it, how it ended, and
// whether the terminal echoes again afterwards. A child that has not ended
// within childTime is killed, and the test fails.
struct ChildRun {
  std::string written;
  // As waitpid gives it, so it is to be read with WIFEXITED, WIFSIGNALED and their companions, not
  // as an exit code.
  int status = 0;
  bool echoes = false;
};

ChildRun runOnTerminal(const std::function<void()>& body) {
  const auto [child, master] = testing::forkAtTerminal([&](int) { body(); });
  ChildRun run;
  const auto until = std::chrono::steady_clock::now() + childTime;
  run.written = readTerminal(master, until);
  run.status = endOf(child, until);
  termios modes{};
  ::tcgetattr(master, &modes);
  run.echoes = (modes.c_lflag & ECHO) != 0;
  ::close(master);
  return run;
}

// A program holding the terminal: echo off, and the bytes that give it back
// and take it again.
void holdTheTerminal(HostTerminalModes& modes) {
  modes.holdTerminal("<given back>", "<taken again>");
  const char ready[] = "<drawing>";
  ssize_t ignored = ::write(STDOUT_FILENO, ready, sizeof ready - 1);
  (void)ignored;
}

TEST(HostSignals, EveryEndingSignalGivesTheTerminalBackAndEndsTheProgramByIt) {
  const int signals[] = {
      SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS, SIGSEGV, SIGUSR1,
      SIGUSR2, SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGSYS,  SIGXCPU, SIGFPE,
#if defined(SIGPOLL)
      SIGPOLL,
#endif
#if defined(SIGPWR)
      SIGPWR,
#endif
#if defined(SIGRTMIN)
      SIGRTMIN, SIGRTMAX,
#endif
  };
  for (int signal : signals) {
    SCOPED_TRACE(::strsignal(signal));
    ChildRun run = runOnTerminal([signal] {
      HostParts host(0, nullptr);
      host.process.trapArithmetic();
      holdTheTerminal(host.modes);
      ::kill(::getpid(), signal);
    });
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
    EXPECT_EQ(WTERMSIG(run.status), signal);
    EXPECT_EQ(run.written, "<drawing><given back>");
    EXPECT_TRUE(run.echoes);
  }
}

TEST(HostSignals, TheFrameTimersAlarmPacesFramesAndOnlyASentAlarmEndsTheProgram) {
  const struct {
    const char* what;
    bool ignoredAtStart;
  } cases[] = {{"SIGALRM as the shell left it", false}, {"SIGALRM ignored at start", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChildRun run = runOnTerminal([&] {
      if (c.ignoredAtStart) ::signal(SIGALRM, SIG_IGN);
      HostParts host(0, nullptr);
      // The arithmetic trap's handlers, set on top, keep what the start found.
      host.process.trapArithmetic();
      holdTheTerminal(host.modes);
      host.pace.frameShown();
      // The next frame comes due by the timer's alarm, which ends nothing.
      for (int waited = 0; !host.pace.frameTimeElapsed() && waited < 1000; ++waited) {
        timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
      }
      const char due[] = "<due>";
      if (host.pace.frameTimeElapsed()) (void)!::write(STDOUT_FILENO, due, sizeof due - 1);
      ::kill(::getpid(), SIGALRM);
      const char after[] = "<still here>";
      (void)!::write(STDOUT_FILENO, after, sizeof after - 1);
    });
    if (c.ignoredAtStart) {
      EXPECT_TRUE(WIFEXITED(run.status)) << run.status;
      EXPECT_EQ(run.written, "<drawing><due><still here>");
    } else {
      ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
      EXPECT_EQ(WTERMSIG(run.status), SIGALRM);
      EXPECT_EQ(run.written, "<drawing><due><given back>");
      EXPECT_TRUE(run.echoes);
    }
  }
}

// The faults the sanitizers would stop before they strike.
__attribute__((noinline, no_sanitize("undefined", "address"))) void touch(volatile int* where) { *where = 1; }

__attribute__((noinline)) int recurse(int depth) {
  // At 512 bytes or more a call, a stack of 8 MB is used up before 16384 calls. Being volatile,
  // the array cannot be optimised away.
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  // Depth counts up from 0, so the stack ends long before this could be true. It gives the
  // recursion a formal way out.
  if (depth == -1) return 0;
  // The addition after the call keeps it from being a tail call, which could be turned into a loop
  // that uses no stack.
  return recurse(depth + 1) + frame[0];
}

TEST(HostSignals, AFaultAnOverflowingStackAndTerminateGiveTheTerminalBack) {
  const struct {
    const char* what;
    int signal;
    std::function<void()> fault;
  } cases[] = {
      {"a null pointer", SIGSEGV, [] { touch(nullptr); }},
      {"a stack overflow", SIGSEGV, [] { recurse(0); }},
      {"std::terminate", SIGABRT, [] { std::terminate(); }},
      {"abort", SIGABRT, [] { std::abort(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChildRun run = runOnTerminal([&] {
      HostParts host(0, nullptr);
      holdTheTerminal(host.modes);
      c.fault();
    });
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
    EXPECT_EQ(WTERMSIG(run.status), c.signal);
    EXPECT_NE(run.written.find("<drawing>"), std::string::npos);
    EXPECT_EQ(run.written.substr(run.written.size() - 12), "<given back>") << run.written;
    EXPECT_TRUE(run.echoes);
  }
}

TEST(HostSignals, ASigfpeSentByAnotherProcessIsNoTrapButEndsTheProgram) {
  const struct {
    const char* how;
    std::function<void()> send;
  } cases[] = {
      {"kill (SI_USER)", [] { ::kill(::getpid(), SIGFPE); }},
      {"sigqueue (SI_QUEUE)", [] { ::sigqueue(::getpid(), SIGFPE, sigval{7}); }},
      {"tgkill (SI_TKILL)",
       [] { ::syscall(SYS_tgkill, ::getpid(), static_cast<pid_t>(::syscall(SYS_gettid)), SIGFPE); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ChildRun run = runOnTerminal([&] {
      HostParts host(0, nullptr);
      host.process.trapArithmetic();
      holdTheTerminal(host.modes);
      try {
        c.send();
      } catch (const ArithmeticTrap&) {
        const char thrown[] = "<thrown>";
        ssize_t ignored = ::write(STDOUT_FILENO, thrown, sizeof thrown - 1);
        (void)ignored;
      }
    });
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.written;
    EXPECT_EQ(WTERMSIG(run.status), SIGFPE);
    EXPECT_EQ(run.written, "<drawing><given back>");
  }
}

TEST(HostSignals, AStopGivesTheTerminalBackAndGoingOnTakesItAgain) {
  // A session of its own is an orphaned process group: the kernel discards
  // the stop itself, so the child goes on at once, as after a continue.
  for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(::strsignal(signal));
    ChildRun run = runOnTerminal([signal] {
      HostParts host(0, nullptr);
      holdTheTerminal(host.modes);
      if (host.modes.terminalDisturbed()) std::_Exit(3);
      ::kill(::getpid(), signal);
      if (!host.modes.terminalDisturbed() || host.modes.terminalDisturbed()) std::_Exit(4);
      termios now{};
      ::tcgetattr(STDOUT_FILENO, &now);
      if ((now.c_lflag & ECHO) != 0) std::_Exit(5);
      host.modes.releaseTerminal();
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.written, "<drawing><given back><taken again>");
    EXPECT_TRUE(run.echoes);
  }
}

TEST(HostSignals, AContinueAndAResizeDisturbTheTerminal) {
  for (int signal : {SIGCONT, SIGWINCH}) {
    SCOPED_TRACE(::strsignal(signal));
    ChildRun run = runOnTerminal([signal] {
      HostParts host(0, nullptr);
      holdTheTerminal(host.modes);
      ::kill(::getpid(), signal);
      if (!host.modes.terminalDisturbed() || host.modes.terminalDisturbed()) std::_Exit(4);
      host.modes.releaseTerminal();
      // Given back, the terminal is the user's: a signal no longer touches it.
      ::kill(::getpid(), SIGTERM);
    });
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
    EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
    EXPECT_EQ(run.written, signal == SIGCONT ? "<drawing><taken again>" : "<drawing>");
    EXPECT_TRUE(run.echoes);
  }
}

TEST(HostSignals, ThePrintCommandsBreakKeysAreItsOwnAndTheProgramsAgainAfterIt) {
  const struct {
    const char* what;
    bool ignoredAtStart;
  } cases[] = {{"SIGINT as the shell left it", false}, {"SIGINT ignored at start", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChildRun run = runOnTerminal([&] {
      if (c.ignoredAtStart) ::signal(SIGINT, SIG_IGN);
      HostParts host(0, nullptr);
      holdTheTerminal(host.modes);
      // The command's Ctrl+C, sent to the whole group, ends only the command.
      const Launched ended = host.launcher.runProgram("/bin/sh", {"-c", "kill -INT 0; kill -INT $$"}, nullptr);
      const char seen[] = "<command ended by SIGINT>";
      if (ended.signal == SIGINT) (void)!::write(STDOUT_FILENO, seen, sizeof seen - 1);
      ::kill(::getpid(), SIGINT);
      const char after[] = "<still here>";
      (void)!::write(STDOUT_FILENO, after, sizeof after - 1);
    });
    if (c.ignoredAtStart) {
      EXPECT_TRUE(WIFEXITED(run.status)) << run.status;
      EXPECT_EQ(run.written, "<drawing><command ended by SIGINT><still here>");
    } else {
      ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
      EXPECT_EQ(WTERMSIG(run.status), SIGINT);
      EXPECT_EQ(run.written, "<drawing><command ended by SIGINT><given back>");
      EXPECT_TRUE(run.echoes);
    }
  }
}

TEST(HostProcessStart, AClosedStandardHandleIsNeverAFileOfTheRun) {
  for (int closed : {0, 1, 2}) {
    SCOPED_TRACE(closed);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(closed);
      HostProcess process(0, nullptr);
      char name[] = "/tmp/quorvalist-handle-XXXXXX";
      const int file = ::mkstemp(name);
      ::unlink(name);
      std::_Exit(file > 2 && ::fcntl(closed, F_GETFD) >= 0 ? 0 : 1);
    }
    const int status = endOf(child, std::chrono::steady_clock::now() + childTime);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// The division the sanitizers would stop before it traps.
__attribute__((noinline, no_sanitize("undefined"))) int divide(int a, int b) { return a / b; }

TEST(HostProcessTrap, ADivideTrapIsThrownAtTheTrappingInstruction) {
  HostProcess process(0, nullptr);
  process.trapArithmetic();
  // Volatile hides the zero from the compiler, which could otherwise work out or drop the
  // division.
  volatile int zero = 0;
  // The exception leaves the signal handler without a normal return. If SIGFPE stayed blocked
  // after that, the second division would kill the process.
  for (int attempt = 0; attempt < 2; ++attempt) {  // the trap works more than once
    try {
      // At 32 characters the text is too long for the string's inner buffer in the common
      // libraries, so it lies on the heap and a skipped destructor would leak it.
      std::string live = "a string the unwinding must free";
      volatile int quotient = divide(static_cast<int>(live.size()), zero);
      (void)quotient;
      ADD_FAILURE() << "no trap";
    } catch (const ArithmeticTrap& trap) {
      EXPECT_EQ(trap.kind, ArithmeticTrap::Kind::division);
    }
  }
  // This test traps in the test process itself, not in a child, so the default handling is put
  // back for the tests that follow.
  signal(SIGFPE, SIG_DFL);
}

}  // namespace
}  // namespace quorvalist
