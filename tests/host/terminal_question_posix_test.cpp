// The POSIX host's question to the terminal: the answers told from keys,
// and the question asked through the host's parts in a child on a
// pseudo-terminal whose other side answers as each case needs: at once,
// after a key typed meanwhile, only once the child waits for it, or never.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/host_parts.hpp"
#include "host/posix/answer_reader.hpp"
#include "support/child_end.hpp"

namespace quorvalist {
namespace {

TEST(AnswerReader, WholeAnswersAreDroppedFromKeysAndEverythingElseStays) {
  const struct {
    std::string keys;
    std::string left;
  } cases[] = {
      {"\x1b[12;34R", ""},
      {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", ""},
      {"a\x1b[1;2Rb\x1b[?6cc", "abc"},
      {"\x1b[A\x1b[1;5D", "\x1b[A\x1b[1;5D"},  // an arrow key, Ctrl+Left
      {"\x1b\x1b[1;2R", "\x1b"},                // Esc, then an answer
      {"\x1b[1;2", "\x1b[1;2"},                 // an answer not yet whole
      {"\x1b[;2R\x1b[1;R", "\x1b[;2R\x1b[1;R"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string keys = c.keys;
    keys.resize(posix::dropAnswers(keys.data(), keys.size()));
    EXPECT_EQ(keys, c.left);
  }
  posix::AnswerReader reader;
  std::string report = "\x1b[5;17R";
  for (std::size_t i = 0; i + 1 < report.size(); ++i) EXPECT_EQ(reader.take(report[i]), posix::AnswerReader::Read::more);
  EXPECT_EQ(reader.take(report.back()), posix::AnswerReader::Read::position);
  EXPECT_EQ(reader.column, 17);
}

// What the terminal's other side answers: called with the master side and
// everything the child has written so far, after each read.
using Answering = std::function<void(int master, const std::string& written)>;

// Runs `body` with the host's parts in a child whose standard handles are a
// new pseudo-terminal, the terminal held; gives what reached the terminal.
// A child that has not ended within its time is killed, and the test fails.
std::string runAsked(const std::function<void(HostParts&)>& body, const Answering& answering) {
  const auto [child, master] = testing::forkAtTerminal([&](int) {
    HostParts host(0, nullptr);
    host.modes.holdTerminal("", "");
    body(host);
  });
  const auto until = std::chrono::steady_clock::now() + testing::childTime;
  const std::string written =
      testing::readTerminal(master, until, [&, master = master](std::string& so_far) { answering(master, so_far); });
  const int status = testing::endOf(child, until);
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return written;
}

void note(const std::string& text) { (void)!::write(STDOUT_FILENO, text.data(), text.size()); }

std::string answerOf(CursorAnswer answer) {
  switch (answer.state) {
    case CursorAnswer::State::pending: return "<pending>";
    case CursorAnswer::State::answered: return "<column " + std::to_string(answer.column) + ">";
    case CursorAnswer::State::unanswered: return "<none>";
  }
  return "";
}

// Runs `body` with the terminal in non-canonical mode, a key readable as
// it comes; the modes before come back after.
void keyByKey(const std::function<void()>& body) {
  termios before{};
  ::tcgetattr(STDIN_FILENO, &before);
  termios modes = before;
  modes.c_lflag &= static_cast<tcflag_t>(~ICANON);
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  body();
  ::tcsetattr(STDIN_FILENO, TCSANOW, &before);
}

// Whatever is left to read at the terminal now.
std::string leftOver() {
  std::string left;
  keyByKey([&left] {
    char byte = 0;
    pollfd wait{STDIN_FILENO, POLLIN, 0};
    while (::poll(&wait, 1, 0) > 0 && ::read(STDIN_FILENO, &byte, 1) == 1) left += byte;
  });
  return left;
}

// Once `after` has been written and the question is in `written`, writes
// `bytes` once.
Answering answerOnce(const std::string& after, const std::string& bytes) {
  auto answered = std::make_shared<bool>(false);
  return [=](int master, const std::string& written) {
    if (*answered || written.find(after) == std::string::npos) return;
    *answered = true;
    (void)!::write(master, bytes.data(), bytes.size());
  };
}

TEST(TerminalQuestion, AKeyTypedBeforeTheAnswersIsDroppedWithThemAndWhatFollowsStays) {
  const std::string written = runAsked(
      [](HostParts& host) {
        note(host.capabilities.askCursorColumn("<before>", "<after>") ? "<asked>" : "<not asked>");
        note(answerOf(host.capabilities.awaitCursorAnswer()));
        // The terminal is in canonical mode again: a line is read whole.
        note("<left " + leftOver() + ">");
      },
      answerOnce("<asked>", "x\x1b[3;9R\x1b[?62;22c" "typed\n"));
  // (The terminal's own line end, CR LF, for the note's.)
  EXPECT_EQ(written, "<before>\x1b[6n\x1b[c<after><asked><column 9><left typed\r\n>");
}

TEST(TerminalQuestion, AFrameLooksWithoutWaitingAndTheAnswerStaysUntilTheNextQuestion) {
  const std::string written = runAsked(
      [](HostParts& host) {
        host.capabilities.askCursorColumn("", "");
        note(answerOf(host.capabilities.cursorAnswer()));
        // Another question is not asked while one is on its way.
        note(host.capabilities.askCursorColumn("!", "") ? "<asked again>" : "<one at a time>");
        note(answerOf(host.capabilities.awaitCursorAnswer()));
        note(answerOf(host.capabilities.cursorAnswer()));
      },
      answerOnce("<one at a time>", "\x1b[1;3R\x1b[?1;2c"));
  EXPECT_EQ(written, "\x1b[6n\x1b[c<pending><one at a time><column 3><column 3>");
}

TEST(TerminalQuestion, AKeyWaitingMeansNoQuestion) {
  const std::string written = runAsked(
      [](HostParts& host) {
        note("<type>");
        // Until the key is there, for at most ten seconds.
        keyByKey([] {
          pollfd wait{STDIN_FILENO, POLLIN, 0};
          ::poll(&wait, 1, 10000);
        });
        note(host.capabilities.askCursorColumn("<before>", "<after>") ? "<asked>" : "<not asked>");
        host.modes.releaseTerminal();
        note("<left " + leftOver() + ">");
      },
      answerOnce("<type>", "k"));
  EXPECT_EQ(written, "<type><not asked><left k>");
}

TEST(TerminalQuestion, TheKeyPromptWaitsForTheAnswersOnTheirWayAndAsksNothingItself) {
  struct Screen final : WaitingScreen {
    TerminalSize size() const override { return {80, 25}; }
    void commandOutput(std::string_view) override {}
    void redraw() override { note("<redrawn>"); }
  };
  // The answer comes only once the prompt waits; then a key.
  const auto asked = std::make_shared<int>(0);
  const std::string written = runAsked(
      [](HostParts& host) {
        host.capabilities.askCursorColumn("", "");
        note("<prompt>");
        Screen screen;
        host.keyboard.awaitKey(0, screen);
        note(answerOf(host.capabilities.cursorAnswer()));
      },
      [asked](int master, const std::string& written) {
        if (*asked == 0 && written.find("<prompt>") != std::string::npos) {
          *asked = 1;
          (void)!::write(master, "\x1b[1;2R\x1b[?6c", 12);
        } else if (*asked == 1 && written.find("<redrawn>") != std::string::npos) {
          *asked = 2;
          termios modes{};
          // The key once the prompt reads one: canonical input off. Looked
          // at every millisecond, for at most ten seconds.
          for (int i = 0; i < 10000; ++i) {
            ::tcgetattr(master, &modes);
            if ((modes.c_lflag & ICANON) == 0 && modes.c_cc[VMIN] == 1) break;
            ::usleep(1000);
          }
          (void)!::write(master, "k", 1);
        }
      });
  EXPECT_EQ(written, "\x1b[6n\x1b[c<prompt><redrawn><column 2>");
}

TEST(TerminalQuestion, ATerminalThatNeverAnswersIsWaitedForTwoSecondsAtTheEnd) {
  const std::string written = runAsked(
      [](HostParts& host) {
        host.capabilities.askCursorColumn("", "");
        const auto start = std::chrono::steady_clock::now();
        host.modes.releaseTerminal();
        const auto waited = std::chrono::steady_clock::now() - start;
        note(waited >= std::chrono::milliseconds(TerminalCapabilities::answerMilliseconds - 50) ? "<waited>"
                                                                                              : "<too soon>");
        note(answerOf(host.capabilities.cursorAnswer()));
      },
      [](int, const std::string&) {});
  EXPECT_EQ(written, "\x1b[6n\x1b[c<waited><none>");
}

}  // namespace
}  // namespace quorvalist
