// The Win32 host's parts, one class per interface, each owning its state,
// and HostParts, the bundle of all of them that main builds; what the
// console control handler must reach lives beside the handler
// (break_handler.hpp). The program's own sources (main.cpp,
// host_terminal_windows.cpp) see this header as host/host_parts.hpp, and no
// room does. No windows.h here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/step_watch.hpp"
#include "host/console_window.hpp"
#include "host/files.hpp"
#include "host/frame_pace.hpp"
#include "host/keyboard.hpp"
#include "host/launcher.hpp"
#include "host/process.hpp"
#include "host/standard_streams.hpp"
#include "host/terminal_capabilities.hpp"
#include "host/terminal_modes.hpp"

namespace quorvalist {

class FrameTicker;

// The host's start, and the running program itself.
class HostProcess final : public Process {
 public:
  // A console program never sees an error box, and a standard handle that
  // is no open handle becomes the null device before any file is opened.
  HostProcess();
  // The arithmetic trap is cleared.
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // The program's load address in 64 KiB units, the host's placement
  // grain: like a DOS code segment, it changes with where the host put it.
  std::uint16_t codeSegment() override;
  // The text after the program's name, taken from the command line as
  // typed, which the host keeps whole: what follows the name, quoted or
  // ended by a blank.
  std::string commandTail();
  // From now on an integer divide exception of the program (a division by
  // zero or a quotient too large) throws an ArithmeticTrap, a division, at
  // the trapping instruction. Code that can trap must be built with
  // -fnon-call-exceptions.
  void trapArithmetic();

 private:
  std::string tail_;
  void* trap_ = nullptr;  // the host's handle of the exception handler
};

class HostStreams;

class HostFiles final : public Files {
 public:
  // A board file that one of `streams` is stays that stream's and is not
  // opened (HostStreams::claimedBy).
  explicit HostFiles(HostStreams& streams) : streams_(streams) {}
  // A Win32 open waits for no other party: a pipe's other end is there or
  // the open fails, so there is nothing to show meanwhile.
  void watchWaits(StepWatch&) {}
  FileResult openFile(const char* name, Access access) override;
  FileResult createFile(const char* name) override;
  CountResult readAt(int handle, std::int64_t offset, std::span<char> buffer) override;
  bool lockedAgainstReading(int handle, std::int64_t offset, std::size_t size) override;
  CountResult write(int handle, std::span<const char> bytes) override;
  bool writableWithin(int handle, int milliseconds) override;
  HostFault truncate(int handle) override;
  HostFault closeFile(int handle) override;
  bool sameFile(int handle, int other) override;

 private:
  // True when another user may add names to the current directory; asked
  // of its owner and access list once, at the first open or create.
  bool folderShared();

  HostStreams& streams_;
  bool folderLooked_ = false;
  bool folderShared_ = true;
};

class HostStreams final : public StandardStreams {
 public:
  // Nothing is written to a standard handle that a file of the run's is.
  void writeOutput(std::string_view bytes) override;
  // Lines end with CR LF, as Windows text lines do.
  void writeError(std::string_view bytes) override;
  bool errorIsOutput() override;

  // True when the file `name` is the standard output or error, whatever its
  // sharing; from then on what the program writes to that stream is dropped.
  bool claimedBy(const std::wstring& name);

 private:
  bool outputClaimed_ = false;
  bool errorClaimed_ = false;
};

// The console has no modes to hold: its window is released by the screen
// that holds it (host/console_window.hpp), and job control has no
// counterpart.
class HostTerminalModes final : public TerminalModes {
 public:
  void holdTerminal(std::string_view giveBack, std::string_view takeAgain) override;
  void releaseTerminal() override;
  bool terminalDisturbed() override;
};

// What the console on the standard output can show.
class HostTerminalCapabilities final : public TerminalCapabilities {
 public:
  bool inputIsTerminal() override;
  bool outputIsTerminal() override;
  TerminalSize terminalSize() override;
  TerminalTraits terminalTraits() override;
  std::string inTerminalCharacterSet(char32_t codePoint) override;
  bool askCursorColumn(std::string_view before, std::string_view after) override;
  CursorAnswer cursorAnswer() override;
  CursorAnswer awaitCursorAnswer() override;
};

// The console's keyboard: the key prompt, which reads the console's input
// records and so needs no mode of it.
class HostKeyboard final : public Keyboard {
 public:
  void awaitKey(int milliseconds, WaitingScreen& screen) override;
};

// The command writes into the console window itself: no mode is lent.
class HostLauncher final : public Launcher {
 public:
  // Made anew at each call; valid until the next.
  const char* const* environment() override;
  std::string defaultInterpreter() override;
  Launched runProgram(const std::string& path, const std::vector<std::string>& arguments,
                      WaitingScreen* screen) override;

 private:
  std::vector<std::string> entries_;
  std::vector<const char*> pointers_;
};

// The frame pace: a ticker thread of the pace's own sets a flag every
// frame's time, so that a look reads no clock. The thread starts with the
// first look and is stopped and joined when the pace goes.
class HostFramePace final : public FramePace {
 public:
  HostFramePace();
  ~HostFramePace();
  HostFramePace(const HostFramePace&) = delete;
  HostFramePace& operator=(const HostFramePace&) = delete;
  bool frameTimeElapsed() override;
  void frameShown() override;

 private:
  std::unique_ptr<FrameTicker> ticker_;
};

// Every part of the Win32 host, built once by main; main hands each unit
// the interfaces it uses.
struct HostParts {
  // HostProcess's start. The host keeps the command line whole, which the
  // tail is taken from: main's `argc` and `argv` go unused.
  HostParts(int argc, char** argv);
  HostParts(const HostParts&) = delete;
  HostParts& operator=(const HostParts&) = delete;

  // The console window of the standard output, untouched until it is held;
  // its console answers nothing when the standard output is no console.
  std::unique_ptr<ConsoleWindow> openConsoleWindow();

  HostProcess process;
  HostStreams streams;
  HostFiles files;
  HostTerminalModes modes;
  HostTerminalCapabilities capabilities;
  HostKeyboard keyboard;
  HostLauncher launcher;
  HostFramePace pace;
};

}  // namespace quorvalist
