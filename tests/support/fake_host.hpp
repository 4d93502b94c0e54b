// A fake of each host interface, and FakeHost, one of each wired together
// as the program's host is, for tests that hand them to the console and the
// run piece by piece. What a fake does that a user would see (a launch, a
// key awaited) is noted in `transcript`, the standard output's text in a
// FakeHost.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/frame_pace.hpp"
#include "host/keyboard.hpp"
#include "host/launcher.hpp"
#include "host/process.hpp"
#include "host/standard_streams.hpp"
#include "host/terminal_capabilities.hpp"
#include "host/terminal_modes.hpp"
#include "support/fake_files.hpp"

namespace quorvalist::testing {

class FakeStreams : public StandardStreams {
 public:
  std::string output;  // the standard output
  std::string errors;  // the standard error, kept apart from the output
  // The standard error is the very file the standard output is (2>&1):
  // what is written to it goes into `output`, in order.
  bool errorIntoOutput = false;

  void writeOutput(std::string_view bytes) override { output.append(bytes); }
  void writeError(std::string_view bytes) override { (errorIntoOutput ? output : errors).append(bytes); }
  bool errorIsOutput() override { return errorIntoOutput; }
};

class FakeTerminalModes : public TerminalModes {
 public:
  std::string_view giveBackBytes;  // what holdTerminal was given
  std::string_view takeAgainBytes;
  bool held = false;               // from holdTerminal to releaseTerminal
  bool disturbed = false;          // terminalDisturbed answers it once
  bool echoHeld = false;
  // Runs once, right after a disturbance is looked at: a stop or a resize
  // that lands at that very moment.
  std::function<void()> afterDisturbanceLook;
  // Where set, the terminal is held (and echo with it) only while it is
  // true: the standard output is a terminal.
  const bool* outputTerminal = nullptr;

  // Holding a terminal held already does nothing: the bytes and the user's
  // modes are those of the first hold.
  void holdTerminal(std::string_view giveBack, std::string_view takeAgain) override {
    if (held || (outputTerminal != nullptr && !*outputTerminal)) return;
    giveBackBytes = giveBack;
    takeAgainBytes = takeAgain;
    held = true;
    echoHeld = true;
  }
  void releaseTerminal() override {
    held = false;
    echoHeld = false;
  }
  bool terminalDisturbed() override {
    const bool was = std::exchange(disturbed, false);
    if (afterDisturbanceLook) std::exchange(afterDisturbanceLook, nullptr)();
    return was;
  }
};

class FakeTerminalCapabilities : public TerminalCapabilities {
 public:
  bool inputTerminal = false;
  bool outputTerminal = false;
  TerminalSize size;
  TerminalTraits traits;
  // Runs once, right after the size is looked at: a resize that lands at
  // that very moment.
  std::function<void()> afterSizeLook;
  // Notes what was drawn before each question in `asked`, and writes the
  // question's frame to `terminal`, where set, as the host writes it. The
  // answer is `reportedColumn` (none: never answered), pending for the
  // first `pendingLooks` looks at it; with `keyWaiting` nothing is asked.
  // Only a terminal held through `modes` is asked, and without `modes`
  // nothing is; its release takes the answer, as the host's waits for it.
  // What the host's keeps and this one cannot: a question's time is
  // counted here in looks, not in milliseconds; there are no keys but
  // `keyWaiting`, so none typed meanwhile is dropped; and the fake keyboard
  // and launcher, which at the host bar questions while they run, know
  // nothing of this fake.
  std::string asked;
  std::string* terminal = nullptr;
  std::optional<int> reportedColumn;
  const FakeTerminalModes* modes = nullptr;
  int pendingLooks = 0;
  bool keyWaiting = false;
  int questions = 0;

  bool inputIsTerminal() override { return inputTerminal; }
  bool outputIsTerminal() override { return outputTerminal; }
  TerminalSize terminalSize() override {
    const TerminalSize now = size;
    if (afterSizeLook) std::exchange(afterSizeLook, nullptr)();
    return now;
  }
  TerminalTraits terminalTraits() override { return traits; }
  // Latin-1 stands for a character set other than UTF-8.
  std::string inTerminalCharacterSet(char32_t codePoint) override {
    return codePoint < 0x100 ? std::string(1, static_cast<char>(codePoint)) : std::string();
  }
  bool askCursorColumn(std::string_view before, std::string_view after) override {
    if (modes == nullptr || !modes->held || keyWaiting || onItsWay_) return false;
    asked.append(before);
    if (terminal != nullptr) terminal->append(before).append("\x1b[6n\x1b[c").append(after);
    ++questions;
    onItsWay_ = true;
    looks_ = 0;
    return true;
  }
  CursorAnswer cursorAnswer() override {
    if (!onItsWay_) return last_;
    if (!modes->held) return awaitCursorAnswer();
    if (looks_++ < pendingLooks) return {CursorAnswer::State::pending, 0};
    return awaitCursorAnswer();
  }
  CursorAnswer awaitCursorAnswer() override {
    if (onItsWay_) {
      onItsWay_ = false;
      last_ = reportedColumn ? CursorAnswer{CursorAnswer::State::answered, *reportedColumn} : CursorAnswer{};
    }
    return last_;
  }

 private:
  bool onItsWay_ = false;
  int looks_ = 0;
  CursorAnswer last_;
};

class FakeKeyboard : public Keyboard {
 public:
  int keysAwaited = 0;
  std::string* transcript = &ownTranscript_;

  // Notes "<key>".
  void awaitKey(int, WaitingScreen&) override {
    transcript->append("<key>");
    ++keysAwaited;
  }

 private:
  std::string ownTranscript_;
};

class FakeLauncher : public Launcher {
 public:
  std::vector<std::string> environmentEntries;
  std::vector<std::string> launches;
  Launched launch;
  // What a launched command writes onto the screen it is given.
  std::string commandWrites;
  std::string* transcript = &ownTranscript_;

  const char* const* environment() override {
    environmentPointers_.clear();
    for (const std::string& entry : environmentEntries) environmentPointers_.push_back(entry.c_str());
    environmentPointers_.push_back(nullptr);
    return environmentPointers_.data();
  }
  // The interpreter shipped with the program; empty: none may run.
  std::string interpreter = "/opt/quorvalist/command";
  std::string defaultInterpreter() override { return interpreter; }
  // Records the launch and notes it ("<run PATH [ARGUMENT]...>", "on a
  // screen" when it gets one), then writes commandWrites onto the screen.
  // No program (an empty path) is refused, as the host refuses it.
  Launched runProgram(const std::string& path, const std::vector<std::string>& arguments,
                    WaitingScreen* screen) override {
    if (path.empty()) return Launch::refused;
    std::string line = "<run " + path;
    for (const std::string& argument : arguments) line += " [" + argument + "]";
    if (screen != nullptr) line += " on a screen";
    transcript->append(line + ">");
    launches.push_back(line);
    if (screen != nullptr && launch == Launch::ended) screen->commandOutput(commandWrites);
    return launch;
  }

 private:
  std::vector<const char*> environmentPointers_;
  std::string ownTranscript_;
};

// A frame pace whose time moves only when the test moves it.
class FakeFramePace : public FramePace {
 public:
  std::int64_t now = 0;  // milliseconds
  bool frameTimeElapsed() override { return !shown_ || now - shownAt_ >= frameMilliseconds; }
  void frameShown() override {
    shown_ = true;
    shownAt_ = now;
  }

 private:
  bool shown_ = false;
  std::int64_t shownAt_ = 0;
};

class FakeProcess : public Process {
 public:
  std::uint16_t segment = 0x1A2B;
  std::uint16_t codeSegment() override { return segment; }
};

// One fake of each host interface, wired together: the keyboard and the
// launcher note into the standard output's text, a question to the terminal
// is written there too, the terminal is held (echo with it) only when the
// standard output is a terminal, and only a terminal held is asked where its
// cursor is.
struct FakeHost {
  FakeHost() {
    keyboard.transcript = &streams.output;
    launcher.transcript = &streams.output;
    modes.outputTerminal = &capabilities.outputTerminal;
    capabilities.modes = &modes;
    capabilities.terminal = &streams.output;
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  FakeFiles files;
  FakeStreams streams;
  FakeTerminalCapabilities capabilities;
  FakeTerminalModes modes;
  FakeKeyboard keyboard;
  FakeLauncher launcher;
  FakeFramePace pace;
  FakeProcess process;
};

}  // namespace quorvalist::testing
