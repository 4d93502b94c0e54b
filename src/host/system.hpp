// The program's only door to the host: files, the standard handles, the
// terminal, the keyboard, the environment and the launch of a command.
// Everything else is written against this interface so that tests can make
// any host call fail with any host fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <span>
#include <string_view>

namespace quorvalist {

// The host's error answers, classified once (in HostSystem). Each unit maps a
// class onto its own failure number.
//
//   host error (POSIX)                        class
//   ENOENT on opening an existing name        notFound
//   ENOENT on creating, ENOTDIR               pathNotFound (a directory is missing)
//   EACCES EPERM EISDIR ELOOP ENAMETOOLONG    accessDenied
//   ESPIPE                                    accessDenied
//   EMFILE ENFILE                             noHandle
//   ENOSPC EDQUOT on creating                 noDirectoryEntry
//   ENOSPC EDQUOT EFBIG on writing            diskFull (and a short write count)
//   EAGAIN EWOULDBLOCK EBUSY ETXTBSY          sharingConflict
//   EROFS                                     writeProtected
//   ENXIO ENODEV                              unknownUnit
//   EIO while writing                         writeFault
//   EIO otherwise                             deviceError
//   ENOMEDIUM                                 notReady
//   EMEDIUMTYPE                               unknownMedium
//   anything else                             otherRefusal
enum class HostFault : std::uint8_t {
  none,
  notFound,
  pathNotFound,
  accessDenied,
  noHandle,
  noDirectoryEntry,
  sharingConflict,
  diskFull,
  writeProtected,
  unknownUnit,
  writeFault,
  notReady,
  unknownMedium,
  deviceError,
  otherRefusal,
};

// The failure number of `fault` for a file step: the number that every step
// gives it (a sharing conflict, a write-protected disk and the hardware
// kinds), else `otherwise`, the step's own number for it.
std::uint8_t failureNumber(HostFault fault, std::uint8_t otherwise);

enum class Access : std::uint8_t { write, readWrite };

struct FileResult {
  int handle = -1;
  HostFault fault = HostFault::none;
};

struct CountResult {
  std::size_t count = 0;
  HostFault fault = HostFault::none;
};

// How a program started by runProgram fared.
enum class Launch : std::uint8_t {
  ended,     // it ran and has ended, whatever its outcome
  noMemory,  // the host had not the memory (or processes) to start it
  refused,   // it could not be started for any other reason
};

struct TerminalSize {
  int columns = 0;
  int rows = 0;
  bool operator==(const TerminalSize&) const = default;
};

// The screen as a host call that waits sees it. While the program waits for
// a key or for a command, the host hands it what a command on a terminal of
// its own writes, and has it shown again when the terminal's picture may be
// lost: the program was stopped and continued, or the terminal resized.
class WaitingScreen {
 public:
  // The display's size: a command's own terminal is made this size.
  virtual TerminalSize size() const = 0;
  // Puts what the command wrote onto the display, as the system console
  // puts its output there, and shows it in the next frame.
  virtual void commandOutput(std::string_view bytes) = 0;
  // Shows the display now (whole, when the terminal's picture was lost).
  virtual void redraw() = 0;
  // Output is shown at most this often: what the command wrote last is
  // shown within this time.
  virtual std::int64_t frameMilliseconds() const = 0;

 protected:
  ~WaitingScreen() = default;
};

class System {
 public:
  virtual ~System() = default;

  // Opens an existing file of the current directory; never creates one and
  // never changes its content. A name that is not there as written is
  // looked for in other letter cases, as DOS names had none: among
  // several, the first in byte order.
  virtual FileResult openFile(const char* name, Access access) = 0;
  // Creates an empty file with the host's default permissions and opens it
  // for writing. A file that appeared meanwhile is opened as it is, never cut.
  virtual FileResult createFile(const char* name) = 0;
  // Reads up to buffer.size() bytes at a byte offset, as many reads as the
  // host needs to deliver them; fewer bytes (none at all) only at the end of
  // the file, which is no fault.
  virtual CountResult readAt(int handle, std::int64_t offset, std::span<char> buffer) = 0;
  // Writes at the file's current offset. A count below bytes.size() without a
  // fault means the disk took no more.
  virtual CountResult write(int handle, std::span<const char> bytes) = 0;
  // Cuts a file to length zero. A device or a pipe has no length: it is left
  // as it is, as a write of zero bytes leaves a device on DOS.
  virtual HostFault truncate(int handle) = 0;
  // Gives the handle back; it is free again even when a fault is answered.
  virtual HostFault closeFile(int handle) = 0;

  // Writes to the standard output. A failed write is lost without a report.
  virtual void writeOutput(std::string_view bytes) = 0;
  // Writes to the standard error; a failed write is lost.
  virtual void writeError(std::string_view bytes) = 0;
  // True when the standard error is the very file or device that the
  // standard output is: a line written to both would show twice.
  virtual bool errorIsOutput() = 0;

  // A 16-bit number for where the host loaded the program's code: the first
  // half of a failure place.
  virtual std::uint16_t codeSegment() = 0;

  // Device information: whether the standard input or output is a terminal.
  virtual bool inputIsTerminal() = 0;
  virtual bool outputIsTerminal() = 0;
  // The size of the terminal on the standard output; 0 x 0 when there is
  // none or it does not say.
  virtual TerminalSize terminalSize() = 0;

  // The terminal on the standard output becomes the program's: the user's
  // modes are saved and echo is held off, so that keys typed while the
  // program draws never show. From now on until giveTerminal, every signal
  // that ends the program first gives the terminal back (the user's modes,
  // then `giveBack` written to it), and so does a stop (Ctrl+Z), after which
  // continuing takes it again (the program's modes, then `takeAgain`) and
  // counts as a disturbance. The bytes must outlive the program. Nothing
  // happens when the standard output is no terminal.
  virtual void takeTerminal(std::string_view giveBack, std::string_view takeAgain) = 0;
  // The user's modes back; the signals no longer touch the terminal.
  virtual void giveTerminal() = 0;
  // True once for each time since the last call that the program was
  // continued after a stop or the terminal was resized: what the terminal
  // shows may then differ from what was drawn.
  virtual bool terminalDisturbed() = 0;

  // The keyboard: waits about `milliseconds`, throws away every key typed so
  // far, then reads one key without echo; the bytes of that key that follow
  // within a moment (an escape sequence) are read and thrown away too. The
  // terminal's modes are put back. `screen` is shown again whenever the
  // terminal may have lost its picture meanwhile.
  virtual void awaitKey(int milliseconds, WaitingScreen& screen) = 0;
  // How long after a byte of a key its next byte may come.
  static constexpr int keyTailMilliseconds = 50;
  // From now on an arithmetic trap (SIGFPE raised by an instruction of the
  // program, or a Win32 integer divide exception) throws an ArithmeticTrap
  // at the trapping instruction: a division, or an overflow for a POSIX
  // integer-overflow trap. Code that can trap must be built with
  // -fnon-call-exceptions.
  virtual void trapArithmetic() = 0;
  // The text after the program's name. A POSIX host hands the arguments
  // over already split, so they are joined by single spaces; a Win32 host
  // keeps the command line whole, and the tail is taken from it as typed.
  virtual std::string commandTail() = 0;
  // The program's environment: NUL-ended entries, then a null pointer.
  virtual const char* const* environment() = 0;
  // The command interpreter to use when the environment names none: the one
  // shipped with the program where the host has no DOS-like interpreter of
  // its own, else the host's.
  virtual std::string defaultInterpreter() = 0;
  // Starts `path` with `arguments` and the program's environment, and waits
  // until it has ended; its exit status is not looked at. A host whose
  // programs receive one command line gets the path quoted, then the
  // arguments joined by single spaces as they stand. While the program runs,
  // the break keys are its alone; it starts with the host's usual handling
  // of every signal. With a `screen`, where the host can, the program runs
  // on a terminal of its own of the screen's size, whose output goes onto
  // the screen and to which the user's keys go; without one it inherits the
  // standard handles.
  virtual Launch runProgram(const std::string& path, const std::vector<std::string>& arguments,
                            WaitingScreen* screen) = 0;
  // A clock for pacing the terminal's frames.
  virtual std::int64_t milliseconds() = 0;
};

}  // namespace quorvalist
