// What each host interface promises its users, as one set of tests run
// against the fake that stands for it in the unit tests and against the
// POSIX host's part (in a child, at a pseudo-terminal where it needs one):
// a fake that promised more than the host keeps would let a fault of its
// users pass every unit test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "host/host_parts.hpp"
#include "host/posix/terminal_hold.hpp"
#include "support/fake_host.hpp"

namespace quorvalist {
namespace {

// How long a child may take: each does a few steps of milliseconds; one
// that has not ended by then never will, and is killed.
constexpr auto childTime = std::chrono::seconds(10);

// Waits for `child` until it ends or `until` passes; then kills it, so that
// no child outlives its test, and fails the test. Its wait status.
int endOf(pid_t child, std::chrono::steady_clock::time_point until) {
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "the child did not end in time, and was killed";
      break;
    }
    timespec pause{0, 5000000};
    ::nanosleep(&pause, nullptr);
  }
  return status;
}

// Names each implementation's suite after it.
struct NameOf {
  template <typename Subject>
  static std::string GetName(int) {
    return Subject::name;
  }
};

// ---------------------------------------------------------------------------
// The terminal: its modes and what it can be asked.

// What a body at a terminal left there: the bytes that reached it (each
// cursor question answered and taken out), the notes the body made, and
// whether the terminal echoes afterwards.
struct AtTerminal {
  std::string written;
  std::string notes;
  bool echoes = false;
};

// What a body at a terminal is handed: the parts, a way to note what it
// saw, and an ending signal, which gives back what is held and ends it.
struct TerminalParts {
  TerminalModes& modes;
  TerminalCapabilities& capabilities;
  std::function<void(const std::string&)> note;
  std::function<void()> endBySignal;
};
using TerminalBody = std::function<void(TerminalParts&)>;

// Every cursor question is answered with this column.
constexpr int answeredColumn = 3;

std::string answerOf(std::optional<int> column) {
  return column ? "<column " + std::to_string(*column) + ">" : "<no answer>";
}

// The fakes, wired as FakeHost wires them, at a terminal that answers.
struct FakeTerminal {
  static constexpr const char* name = "Fakes";
  struct Ended {};

  static AtTerminal run(const TerminalBody& body) {
    testing::FakeHost host;
    host.capabilities.inputTerminal = host.capabilities.outputTerminal = true;
    host.capabilities.reportedColumn = answeredColumn;
    AtTerminal seen;
    std::string givenBack;
    TerminalParts parts{host.modes, host.capabilities, [&](const std::string& text) { seen.notes += text; },
                        [&] {
                          // What the host's handler of an ending signal does.
                          if (host.modes.held) givenBack = host.modes.giveBackBytes;
                          host.modes.releaseTerminal();
                          throw Ended{};
                        }};
    try {
      body(parts);
    } catch (const Ended&) {
    }
    seen.written = host.capabilities.asked + givenBack;
    seen.echoes = !host.modes.echoHeld;
    return seen;
  }
};

// The POSIX host's parts in a child whose standard handles are a new
// pseudo-terminal; the test answers each cursor question, as a terminal does.
struct PosixTerminal {
  static constexpr const char* name = "PosixHost";

  static AtTerminal run(const TerminalBody& body) {
    int notes[2];
    if (::pipe(notes) != 0) ADD_FAILURE() << "no pipe";
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    const std::string slave = ::ptsname(master);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(notes[0]);
      ::setsid();
      const int terminal = ::open(slave.c_str(), O_RDWR);
      for (int handle = 0; handle <= 2; ++handle) ::dup2(terminal, handle);
      {
        HostParts host(0, nullptr);
        TerminalParts parts{host.modes, host.capabilities,
                            [&](const std::string& text) { (void)!::write(notes[1], text.data(), text.size()); },
                            [] { ::kill(::getpid(), SIGTERM); }};
        body(parts);
      }
      ::_exit(0);
    }
    ::close(notes[1]);
    AtTerminal seen;
    const auto until = std::chrono::steady_clock::now() + childTime;
    static constexpr std::string_view question = "\x1b[6n";
    char buffer[4096];
    // Until the child's end closes the terminal, or its time is up.
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd wait{master, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
      const ssize_t count = ::read(master, buffer, sizeof buffer);
      if (count <= 0) break;
      seen.written.append(buffer, static_cast<std::size_t>(count));
      for (std::size_t at; (at = seen.written.find(question)) != std::string::npos;) {
        seen.written.erase(at, question.size());
        const std::string answer = "\x1b[5;" + std::to_string(answeredColumn) + "R";
        (void)!::write(master, answer.data(), answer.size());
      }
    }
    endOf(child, until);
    for (ssize_t count; (count = ::read(notes[0], buffer, sizeof buffer)) > 0;) {
      seen.notes.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(notes[0]);
    termios modes{};
    ::tcgetattr(master, &modes);
    seen.echoes = (modes.c_lflag & ECHO) != 0;
    ::close(master);
    return seen;
  }
};

template <typename Terminal>
class TerminalContract : public ::testing::Test {};
using Terminals = ::testing::Types<FakeTerminal, PosixTerminal>;
TYPED_TEST_SUITE(TerminalContract, Terminals, NameOf);

TYPED_TEST(TerminalContract, OnlyTheTerminalHeldIsAskedWhereItsCursorIs) {
  const AtTerminal seen = TypeParam::run([](TerminalParts& parts) {
    parts.note(answerOf(parts.capabilities.cursorColumnAfter("before")));
    parts.modes.holdTerminal("<given back>", "<taken again>");
    parts.note(answerOf(parts.capabilities.cursorColumnAfter("ab")));
    parts.modes.releaseTerminal();
    parts.note(answerOf(parts.capabilities.cursorColumnAfter("after")));
  });
  EXPECT_EQ(seen.notes, "<no answer><column 3><no answer>");
  EXPECT_EQ(seen.written, "ab");
  EXPECT_TRUE(seen.echoes);
}

TYPED_TEST(TerminalContract, HoldingTheTerminalHeldAlreadyDoesNothing) {
  // The second hold must neither change what is given back nor keep the
  // program's modes as the user's.
  const AtTerminal seen = TypeParam::run([](TerminalParts& parts) {
    parts.modes.holdTerminal("<given back>", "<taken again>");
    parts.modes.holdTerminal("<second give-back>", "<second take-again>");
    parts.note(answerOf(parts.capabilities.cursorColumnAfter("x")));
    parts.endBySignal();
  });
  EXPECT_EQ(seen.notes, "<column 3>");
  EXPECT_EQ(seen.written, "x<given back>");
  EXPECT_TRUE(seen.echoes);
}

TYPED_TEST(TerminalContract, AnEndingSignalGivesBackOnlyWhatIsHeld) {
  const AtTerminal seen = TypeParam::run([](TerminalParts& parts) {
    parts.modes.holdTerminal("<given back>", "<taken again>");
    parts.modes.releaseTerminal();
    parts.endBySignal();
  });
  EXPECT_EQ(seen.written, "");
  EXPECT_TRUE(seen.echoes);
}

// ---------------------------------------------------------------------------
// The standard streams.

// What a body left on the standard streams, and what errorIsOutput said.
struct OnStreams {
  std::string output;
  std::string errors;
  bool errorIsOutput = false;
};
using StreamsBody = std::function<void(StandardStreams&)>;

struct FakeStreamsSubject {
  static constexpr const char* name = "FakeStreams";
  static OnStreams run(bool oneFile, const StreamsBody& body) {
    testing::FakeStreams streams;
    streams.errorIntoOutput = oneFile;
    body(streams);
    return {streams.output, streams.errors, streams.errorIsOutput()};
  }
};

std::string contentOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The host's streams in a child whose standard output and error are files:
// one file, as 2>&1 makes it, or two.
struct PosixStreams {
  static constexpr const char* name = "HostStreams";
  static OnStreams run(bool oneFile, const StreamsBody& body) {
    char folder[] = "/tmp/quorvalist-streams-XXXXXX";
    if (::mkdtemp(folder) == nullptr) ADD_FAILURE() << "no scratch folder";
    const std::filesystem::path output = std::filesystem::path(folder) / "output";
    const std::filesystem::path errors = std::filesystem::path(folder) / "errors";
    const pid_t child = ::fork();
    if (child == 0) {
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, STDOUT_FILENO);
      if (oneFile) {
        ::dup2(out, STDERR_FILENO);
      } else {
        ::dup2(::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
      }
      HostStreams streams;
      body(streams);
      ::_exit(streams.errorIsOutput() ? 1 : 0);
    }
    const int status = endOf(child, std::chrono::steady_clock::now() + childTime);
    OnStreams seen{contentOf(output), contentOf(errors), WIFEXITED(status) && WEXITSTATUS(status) == 1};
    std::filesystem::remove_all(folder);
    return seen;
  }
};

template <typename Streams>
class StreamsContract : public ::testing::Test {};
using StreamsSubjects = ::testing::Types<FakeStreamsSubject, PosixStreams>;
TYPED_TEST_SUITE(StreamsContract, StreamsSubjects, NameOf);

TYPED_TEST(StreamsContract, AStandardErrorThatIsTheOutputIsToldAndWritesIntoIt) {
  for (bool oneFile : {false, true}) {
    SCOPED_TRACE(oneFile ? "2>&1" : "two files");
    const OnStreams seen = TypeParam::run(oneFile, [](StandardStreams& streams) {
      streams.writeOutput("out ");
      streams.writeError("error ");
      streams.writeOutput("out again");
    });
    EXPECT_EQ(seen.errorIsOutput, oneFile);
    EXPECT_EQ(seen.output, oneFile ? "out error out again" : "out out again");
    EXPECT_EQ(seen.errors, oneFile ? "" : "error ");
  }
}

// ---------------------------------------------------------------------------
// The launcher.

struct FakeLauncherSubject {
  static constexpr const char* name = "FakeLauncher";
  static std::string unavailable() { return {}; }
  // A launcher of a program that has no interpreter of its own that may run.
  static void withNoInterpreter(const std::function<void(Launcher&)>& body) {
    testing::FakeLauncher launcher;
    launcher.interpreter.clear();
    body(launcher);
  }
};

// The host's launcher in this test program, beside which no interpreter
// lies; the one installed on the host (where one is) would be found.
struct PosixLauncher {
  static constexpr const char* name = "HostLauncher";
  static std::string unavailable() {
    if (::access(QUORVALIST_INSTALLED_INTERPRETER, F_OK) == 0) {
      return "Quorvalist is installed on this host (" QUORVALIST_INSTALLED_INTERPRETER
             "): its interpreter would be found";
    }
    return {};
  }
  static void withNoInterpreter(const std::function<void(Launcher&)>& body) {
    posix::TerminalHold hold;
    HostLauncher launcher(hold);
    body(launcher);
  }
};

template <typename Launcher>
class LauncherContract : public ::testing::Test {};
using Launchers = ::testing::Types<FakeLauncherSubject, PosixLauncher>;
TYPED_TEST_SUITE(LauncherContract, Launchers, NameOf);

TYPED_TEST(LauncherContract, WithNoInterpreterOfItsOwnThereIsNoDefaultAndNoProgramIsRefused) {
  if (const std::string why = TypeParam::unavailable(); !why.empty()) GTEST_SKIP() << why;
  TypeParam::withNoInterpreter([](Launcher& launcher) {
    EXPECT_EQ(launcher.defaultInterpreter(), "");
    EXPECT_EQ(launcher.runProgram("", {}, nullptr).launch, Launch::refused);
  });
}

}  // namespace
}  // namespace quorvalist
