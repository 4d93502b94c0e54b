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
#include <sstream>
#include <string>
#include <string_view>

#include "host/host_parts.hpp"
#include "host/posix/terminal_hold.hpp"
#include "support/child_end.hpp"
#include "support/fake_host.hpp"

namespace quorvalist {
namespace {

using testing::childTime;
using testing::endOf;
using testing::readTerminal;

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
// cursor question taken out, and answered where the terminal answers), the
// notes the body made, and whether the terminal echoes afterwards.
struct AtTerminal {
  std::string written;
  std::string notes;
  bool echoes = false;
};

// What a body at a terminal is handed: the parts, a way to note what it
// saw, a key typed at the terminal (there to be read once it returns), and
// an ending signal, which gives back what is held and ends it.
struct TerminalParts {
  TerminalModes& modes;
  TerminalCapabilities& capabilities;
  std::function<void(const std::string&)> note;
  std::function<void()> typeKey;
  std::function<void()> endBySignal;
};
using TerminalBody = std::function<void(TerminalParts&)>;

// How the terminal answers each cursor question: with this column, at
// once or late (after the last look a frame takes, within the time it is
// waited for), or never.
constexpr int answeredColumn = 3;
enum class Answers { atOnce, late, never };

// The question's bytes as the host writes them: the cursor position, then
// the device attributes.
constexpr std::string_view positionQuestion = "\x1b[6n";
constexpr std::string_view attributesQuestion = "\x1b[c";

std::string answerOf(CursorAnswer answer) {
  switch (answer.state) {
    case CursorAnswer::State::pending: return "<pending>";
    case CursorAnswer::State::answered: return "<column " + std::to_string(answer.column) + ">";
    case CursorAnswer::State::unanswered: return "<no answer>";
  }
  return "";
}

std::string askedOf(bool asked) { return asked ? "<asked>" : "<not asked>"; }

// Takes the first question out of `written`; what it asked, or empty when
// there is none.
std::string_view takeQuestion(std::string& written) {
  const std::size_t position = written.find(positionQuestion);
  const std::size_t attributes = written.find(attributesQuestion);
  if (position == std::string::npos && attributes == std::string::npos) return {};
  if (position < attributes) {
    written.erase(position, positionQuestion.size());
    return positionQuestion;
  }
  written.erase(attributes, attributesQuestion.size());
  return attributesQuestion;
}

// The fakes, wired as FakeHost wires them.
struct FakeTerminal {
  static constexpr const char* name = "Fakes";
  struct Ended {};

  static AtTerminal run(const TerminalBody& body, Answers answers = Answers::atOnce) {
    testing::FakeHost host;
    host.capabilities.inputTerminal = host.capabilities.outputTerminal = true;
    if (answers != Answers::never) host.capabilities.reportedColumn = answeredColumn;
    // Late or never, the answer has not come however often a frame looks.
    if (answers != Answers::atOnce) host.capabilities.pendingLooks = 1 << 30;
    AtTerminal seen;
    std::string givenBack;
    TerminalParts parts{host.modes, host.capabilities, [&](const std::string& text) { seen.notes += text; },
                        [&] { host.capabilities.keyWaiting = true; },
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
    seen.written = host.streams.output;
    while (!takeQuestion(seen.written).empty()) {
    }
    seen.written += givenBack;
    seen.echoes = !host.modes.echoHeld;
    return seen;
  }
};

// The POSIX host's parts in a child whose standard handles are a new
// pseudo-terminal; the test answers each question, as a terminal does, or
// none. A late answer is given at once: a body that only waits cannot tell
// it from one that comes later.
struct PosixTerminal {
  static constexpr const char* name = "PosixHost";

  static AtTerminal run(const TerminalBody& body, Answers answers = Answers::atOnce) {
    int notes[2];
    if (::pipe(notes) != 0) ADD_FAILURE() << "no pipe";
    const auto [child, master] = testing::forkAtTerminal([&](int other) {
      ::close(notes[0]);
      HostParts host(0, nullptr);
      TerminalParts parts{host.modes, host.capabilities,
                          [&](const std::string& text) { (void)!::write(notes[1], text.data(), text.size()); },
                          [other] {
                            // Typed at the terminal's other side; then
                            // until it is there to be read, a key alone
                            // counting, for at most the child's time.
                            (void)!::write(other, "k", 1);
                            termios before{};
                            ::tcgetattr(STDIN_FILENO, &before);
                            termios keyByKey = before;
                            keyByKey.c_lflag &= static_cast<tcflag_t>(~ICANON);
                            keyByKey.c_cc[VMIN] = 0;
                            keyByKey.c_cc[VTIME] = 0;
                            ::tcsetattr(STDIN_FILENO, TCSANOW, &keyByKey);
                            pollfd typed{STDIN_FILENO, POLLIN, 0};
                            ::poll(&typed, 1, static_cast<int>(std::chrono::milliseconds(childTime).count()));
                            ::tcsetattr(STDIN_FILENO, TCSANOW, &before);
                          },
                          [] { ::kill(::getpid(), SIGTERM); }};
      body(parts);
    });
    ::close(notes[1]);
    AtTerminal seen;
    const auto until = std::chrono::steady_clock::now() + childTime;
    seen.written = readTerminal(master, until, [&, master = master](std::string& written) {
      // Answered in the order asked, as a terminal answers.
      for (std::string_view asked; !(asked = takeQuestion(written)).empty();) {
        if (answers == Answers::never) continue;
        const std::string answer =
            asked == positionQuestion ? "\x1b[5;" + std::to_string(answeredColumn) + "R" : "\x1b[?62;22c";
        (void)!::write(master, answer.data(), answer.size());
      }
    });
    endOf(child, until);
    char buffer[4096];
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
  // A question not asked writes nothing, and leaves the last answer.
  const AtTerminal seen = TypeParam::run([](TerminalParts& parts) {
    parts.note(askedOf(parts.capabilities.askCursorColumn("before", "")));
    parts.note(answerOf(parts.capabilities.cursorAnswer()));
    parts.modes.holdTerminal("<given back>", "<taken again>");
    parts.note(askedOf(parts.capabilities.askCursorColumn("ab", "cd")));
    parts.note(answerOf(parts.capabilities.awaitCursorAnswer()));
    parts.modes.releaseTerminal();
    parts.note(askedOf(parts.capabilities.askCursorColumn("after", "")));
    parts.note(answerOf(parts.capabilities.cursorAnswer()));
  });
  EXPECT_EQ(seen.notes, "<not asked><no answer><asked><column 3><not asked><column 3>");
  EXPECT_EQ(seen.written, "abcd");
  EXPECT_TRUE(seen.echoes);
}

TYPED_TEST(TerminalContract, HoldingTheTerminalHeldAlreadyDoesNothing) {
  // The second hold must neither change what is given back nor keep the
  // program's modes as the user's.
  const AtTerminal seen = TypeParam::run([](TerminalParts& parts) {
    parts.modes.holdTerminal("<given back>", "<taken again>");
    parts.modes.holdTerminal("<second give-back>", "<second take-again>");
    parts.capabilities.askCursorColumn("x", "");
    parts.note(answerOf(parts.capabilities.awaitCursorAnswer()));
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

TYPED_TEST(TerminalContract, AQuestionWhileAKeyWaitsIsNotAskedAndWritesNothing) {
  const AtTerminal seen = TypeParam::run([](TerminalParts& parts) {
    parts.modes.holdTerminal("<given back>", "<taken again>");
    parts.typeKey();
    parts.note(askedOf(parts.capabilities.askCursorColumn("x", "y")));
    parts.note(answerOf(parts.capabilities.cursorAnswer()));
    parts.modes.releaseTerminal();
  });
  EXPECT_EQ(seen.notes, "<not asked><no answer>");
  EXPECT_EQ(seen.written, "");
  EXPECT_TRUE(seen.echoes);
}

TYPED_TEST(TerminalContract, AnAnswerOnItsWayIsPendingOneQuestionAtATimeAndAnEndingSignalWaitsForNone) {
  // A terminal that never answers: a look finds the answer on its way, a
  // second question waits for the first to be settled, and the wait ends
  // with no answer once its time is up.
  const AtTerminal seen = TypeParam::run(
      [](TerminalParts& parts) {
        parts.modes.holdTerminal("<given back>", "<taken again>");
        parts.note(askedOf(parts.capabilities.askCursorColumn("a", "")));
        parts.note(answerOf(parts.capabilities.cursorAnswer()));
        parts.note(askedOf(parts.capabilities.askCursorColumn("b", "")));
        parts.note(answerOf(parts.capabilities.awaitCursorAnswer()));
        parts.note(answerOf(parts.capabilities.cursorAnswer()));
        parts.note(askedOf(parts.capabilities.askCursorColumn("c", "")));
        parts.endBySignal();
      },
      Answers::never);
  EXPECT_EQ(seen.notes, "<asked><pending><not asked><no answer><no answer><asked>");
  EXPECT_EQ(seen.written, "ac<given back>");
  EXPECT_TRUE(seen.echoes);
}

TYPED_TEST(TerminalContract, TheReleaseTakesTheAnswersOnTheirWay) {
  const AtTerminal seen = TypeParam::run(
      [](TerminalParts& parts) {
        parts.modes.holdTerminal("<given back>", "<taken again>");
        parts.capabilities.askCursorColumn("a", "");
        parts.modes.releaseTerminal();
        parts.note(answerOf(parts.capabilities.cursorAnswer()));
      },
      Answers::late);
  EXPECT_EQ(seen.notes, "<column 3>");
  EXPECT_EQ(seen.written, "a");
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
