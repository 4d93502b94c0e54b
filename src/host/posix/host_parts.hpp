// The POSIX host's parts, one class per interface, each owning its state,
// and HostParts, the bundle of all of them that main builds. The program's
// own sources (main.cpp, host_terminal_posix.cpp) see this header as
// host/host_parts.hpp, and no room does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/step_watch.hpp"
#include "host/files.hpp"
#include "host/frame_pace.hpp"
#include "host/keyboard.hpp"
#include "host/launcher.hpp"
#include "host/process.hpp"
#include "host/standard_streams.hpp"
#include "host/terminal_capabilities.hpp"
#include "host/terminal_modes.hpp"

namespace quorvalist {

namespace posix {
class TerminalHold;
}

// The host's start, and the running program itself.
class HostProcess final : public Process {
 public:
  // A standard handle that the program was started without is opened on
  // the null device before any file is; and a reader of the standard output
  // that went away, or a file-size limit, must not end the run (the failed
  // write is dropped, or becomes "Disk full"). The signals that end or stop
  // the program give the terminal back first from the moment it is held
  // (the terminal's hold sets their handlers). `argc` and `argv` as main
  // received them.
  HostProcess(int argc, char** argv);
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // The page number of the executable's load address: like a DOS code
  // segment, it changes with where the host put the program.
  std::uint16_t codeSegment() override;
  // The arguments joined by single spaces.
  std::string commandTail();
  // From now on a SIGFPE raised by an instruction of the program throws an
  // ArithmeticTrap there; one that another process sent ends the program.
  void trapArithmetic();

 private:
  std::string tail_;
};

class HostStreams;

class HostFiles final : public Files {
 public:
  // A board file that one of `streams` is gets no handle: it is that
  // stream's from then on (HostStreams::claimedBy).
  explicit HostFiles(HostStreams& streams) : streams_(streams) {}
  // From now on an open that waits for another party (a FIFO's other end)
  // shows `watch` each frame's time while it waits.
  void watchWaits(StepWatch& watch) { watch_ = &watch; }
  FileResult openFile(const char* name, Access access) override;
  FileResult createFile(const char* name) override;
  CountResult readAt(int handle, std::int64_t offset, std::span<char> buffer) override;
  // One pread; finishReadAt reads errno first, as the pread left it.
  std::ptrdiff_t readPartAt(int handle, std::int64_t offset, std::span<char> buffer) override;
  CountResult finishReadAt(int handle, std::int64_t offset, std::span<char> buffer, std::ptrdiff_t count) override;
  bool lockedAgainstReading(int handle, std::int64_t offset, std::size_t size) override;
  CountResult write(int handle, std::span<const char> bytes) override;
  bool writableWithin(int handle, int milliseconds) override;
  HostFault truncate(int handle) override;
  HostFault closeFile(int handle) override;
  bool sameFile(int handle, int other) override;

 private:
  // True when another user may add names to the current directory; looked
  // at once, at the first open or create.
  bool folderShared();

  HostStreams& streams_;
  StepWatch* watch_ = nullptr;
  // The handle last found to be a file on a disk, which never waits: asked
  // for every block of the listing, the answer is kept until it is closed.
  int diskFileHandle_ = -1;
  bool folderLooked_ = false;
  bool folderShared_ = true;
};

class HostStreams final : public StandardStreams {
 public:
  // Nothing is written to a standard handle that a file of the run's is.
  void writeOutput(std::string_view bytes) override;
  void writeError(std::string_view bytes) override;
  bool errorIsOutput() override;

  // True when `handle` is the very file that the standard output or the
  // standard error is (the same device and inode): a board file the shell
  // redirected the program into. That stream writes nothing from then on,
  // so that no screen text or report goes into the board's file.
  bool claimedBy(int handle);

 private:
  bool outputClaimed_ = false;
  bool errorClaimed_ = false;
};

// The terminal the program draws on, held by the terminal's hold.
class HostTerminalModes final : public TerminalModes {
 public:
  explicit HostTerminalModes(posix::TerminalHold& hold) : hold_(hold) {}
  void holdTerminal(std::string_view giveBack, std::string_view takeAgain) override;
  void releaseTerminal() override;
  bool terminalDisturbed() override;

 private:
  posix::TerminalHold& hold_;
};

// What the terminal on the standard output can show.
class HostTerminalCapabilities final : public TerminalCapabilities {
 public:
  // The cursor question is asked through the terminal's hold.
  explicit HostTerminalCapabilities(posix::TerminalHold& hold) : hold_(hold) {}
  bool inputIsTerminal() override;
  bool outputIsTerminal() override;
  TerminalSize terminalSize() override;
  TerminalTraits terminalTraits() override;
  std::string inTerminalCharacterSet(char32_t codePoint) override;
  bool askCursorColumn(std::string_view before, std::string_view after) override;
  CursorAnswer cursorAnswer() override;
  CursorAnswer awaitCursorAnswer() override;

 private:
  posix::TerminalHold& hold_;
};

// The keyboard: the key prompt, its modes held through the terminal's hold.
class HostKeyboard final : public Keyboard {
 public:
  explicit HostKeyboard(posix::TerminalHold& hold) : hold_(hold) {}
  void awaitKey(int milliseconds, WaitingScreen& screen) override;

 private:
  posix::TerminalHold& hold_;
};

// The print command, on a terminal of its own relayed to the one held, or
// lent the one held, or on the standard handles.
class HostLauncher final : public Launcher {
 public:
  explicit HostLauncher(posix::TerminalHold& hold) : hold_(hold) {}
  const char* const* environment() override;
  std::string defaultInterpreter() override;
  Launched runProgram(const std::string& path, const std::vector<std::string>& arguments,
                      WaitingScreen* screen) override;

 private:
  posix::TerminalHold& hold_;
};

// The frame pace: a one-shot timer, armed when a frame is shown, whose
// expiry (SIGALRM) marks the next frame due, so that a look reads no clock.
class HostFramePace final : public FramePace {
 public:
  HostFramePace();
  // The timer is deleted.
  ~HostFramePace();
  HostFramePace(const HostFramePace&) = delete;
  HostFramePace& operator=(const HostFramePace&) = delete;
  bool frameTimeElapsed() override;
  void frameShown() override;

 private:
  struct Timer;
  std::unique_ptr<Timer> timer_;
};

// Every part of the POSIX host, built once by main in the order they need
// each other; main hands each unit the interfaces it uses.
class HostParts {
  // The terminal drawn on, as the modes, the capabilities, the keyboard and
  // the launcher share it; first, so that it outlives them.
  std::unique_ptr<posix::TerminalHold> hold_;

 public:
  // HostProcess's start. `argc` and `argv` as main received them.
  HostParts(int argc, char** argv);
  ~HostParts();
  HostParts(const HostParts&) = delete;
  HostParts& operator=(const HostParts&) = delete;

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
