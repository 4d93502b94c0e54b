// The fakes of every host concern, and FakeSystem, which is all of them at
// once for the units that take the whole System (the console and the run).
// What a fake does that a user would see (a launch, a key awaited) is noted
// in `transcript`, the standard output's text when the fake is a FakeSystem.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/system.hpp"
#include "support/fake_files.hpp"

namespace quorvalist::testing {

class FakeStreams : public virtual StandardStreams {
 public:
  std::string output;  // the standard output
  std::string errors;  // the standard error
  bool errorSameAsOutput = false;

  void writeOutput(std::string_view bytes) override { output.append(bytes); }
  void writeError(std::string_view bytes) override { errors.append(bytes); }
  bool errorIsOutput() override { return errorSameAsOutput; }
};

class FakeTerminalCapabilities : public virtual TerminalCapabilities {
 public:
  bool inputTerminal = false;
  bool outputTerminal = false;
  TerminalSize size;
  TerminalTraits traits;
  // Runs once, right after the size is looked at: a resize that lands at
  // that very moment.
  std::function<void()> afterSizeLook;
  // Notes what was drawn before the question in `asked`; answers with
  // `reportedColumn`.
  std::string asked;
  std::optional<int> reportedColumn;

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
  std::optional<int> cursorColumnAfter(std::string_view drawn) override {
    asked.append(drawn);
    return reportedColumn;
  }
};

class FakeTerminalModes : public virtual TerminalModes {
 public:
  std::string_view giveBackBytes;  // what takeTerminal was given
  std::string_view takeBytes;
  bool disturbed = false;          // terminalDisturbed answers it once
  bool echoHeld = false;
  // Runs once, right after a disturbance is looked at: a stop or a resize
  // that lands at that very moment.
  std::function<void()> afterDisturbanceLook;

  void takeTerminal(std::string_view giveBack, std::string_view take) override {
    giveBackBytes = giveBack;
    takeBytes = take;
    echoHeld = true;
  }
  void giveTerminal() override { echoHeld = false; }
  bool terminalDisturbed() override {
    const bool was = std::exchange(disturbed, false);
    if (afterDisturbanceLook) std::exchange(afterDisturbanceLook, nullptr)();
    return was;
  }
};

class FakeKeyboard : public virtual Keyboard {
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

class FakeLauncher : public virtual Launcher {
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
  std::string defaultInterpreter() override { return "/opt/quorvalist/command"; }
  // Records the launch and notes it ("<run PATH [ARGUMENT]...>", "on a
  // screen" when it gets one), then writes commandWrites onto the screen.
  Launched runProgram(const std::string& path, const std::vector<std::string>& arguments,
                    WaitingScreen* screen) override {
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

// A clock that moves only when the test moves it.
class FakeClock : public virtual Clock {
 public:
  std::int64_t clock = 0;
  bool frameDue() override { return !shown_ || clock - shownAt_ >= frameMilliseconds; }
  void frameShown() override {
    shown_ = true;
    shownAt_ = clock;
  }

 private:
  bool shown_ = false;
  std::int64_t shownAt_ = 0;
};

class FakeProcess : public virtual Process {
 public:
  std::uint16_t segment = 0x1A2B;
  std::uint16_t codeSegment() override { return segment; }
};

class FakeSystem final : public System,
                         public FakeFiles,
                         public FakeStreams,
                         public FakeTerminalCapabilities,
                         public FakeTerminalModes,
                         public FakeKeyboard,
                         public FakeLauncher,
                         public FakeClock,
                         public FakeProcess {
 public:
  FakeSystem() {
    FakeKeyboard::transcript = &output;
    FakeLauncher::transcript = &output;
  }
  FakeSystem(const FakeSystem&) = delete;
  FakeSystem& operator=(const FakeSystem&) = delete;

  // Echo is held only on a terminal.
  void takeTerminal(std::string_view giveBack, std::string_view take) override {
    FakeTerminalModes::takeTerminal(giveBack, take);
    echoHeld = outputTerminal;
  }
};

}  // namespace quorvalist::testing
