// The terminal's cursor position report: asked once at the start, to learn
// how the terminal draws a glyph, and dropped wherever keys are read, since
// an answer that came late is no key.
#include "host/posix/cursor_report.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "host/posix/descriptor.hpp"
#include "host/posix/signal_handlers.hpp"
#include "host/posix/terminal_hold.hpp"
#include "host/terminal_capabilities.hpp"

namespace quorvalist::posix {

namespace {

// Reads a cursor position report, ESC [ row ; column R, one byte at a time.
class ReportReader {
 public:
  enum class Step { more, whole, notReport };

  Step take(char byte) {
    switch (part_) {
      case 0:
        return expect(byte == '\x1b');
      case 1:
        return expect(byte == '[');
      case 2:
      case 3:
        if (byte >= '0' && byte <= '9') {
          if (part_ == 3 && column_ < 10000) column_ = column_ * 10 + (byte - '0');
          digits_ = true;
          return Step::more;
        }
        if (!digits_) return Step::notReport;
        digits_ = false;
        if (part_ == 2) return expect(byte == ';');
        return byte == 'R' ? Step::whole : Step::notReport;
      default:
        return Step::notReport;
    }
  }
  int column() const { return column_; }

 private:
  Step expect(bool matches) {
    if (!matches) return Step::notReport;
    ++part_;
    return Step::more;
  }

  int part_ = 0;
  bool digits_ = false;
  int column_ = 0;
};

// How long a report whose start is at `at` runs, or 0 when none starts there.
std::size_t reportAt(const char* bytes, std::size_t count, std::size_t at) {
  ReportReader reader;
  for (std::size_t end = at; end < count; ++end) {
    const ReportReader::Step step = reader.take(bytes[end]);
    if (step == ReportReader::Step::whole) return end - at + 1;
    if (step == ReportReader::Step::notReport) return 0;
  }
  return 0;
}

// True when `handle` has input, or an end or error to read, within
// `milliseconds`; false when a resize or a continuation wakes `wakes` first.
bool readableWithin(WakePipe& wakes, int handle, int milliseconds) {
  pollfd wait{handle, POLLIN, 0};
  return wakes.wait(&wait, 1, milliseconds) == Waited::ready && wait.revents != 0;
}

}  // namespace

std::size_t dropCursorReports(char* bytes, std::size_t count) {
  std::size_t kept = 0;
  for (std::size_t at = 0; at < count;) {
    const std::size_t report = reportAt(bytes, count, at);
    if (report > 0) {
      at += report;
    } else {
      bytes[kept++] = bytes[at++];
    }
  }
  return kept;
}

std::optional<int> askCursorColumn(TerminalHold& hold, std::string_view drawn) {
  const int terminal = hold.terminal();
  // From the background, reading the terminal would stop the program.
  if (!hold.held() || ::tcgetpgrp(terminal) != ::getpgrp()) return std::nullopt;
  // Where the answer comes: the standard input when it is the terminal
  // drawn on, else the terminal itself.
  Descriptor opened;
  const int input = terminalReader(terminal, opened, true);
  if (input < 0) return std::nullopt;

  // Non-canonical, so that a line being typed counts as a key waiting, and
  // the answer is read as it comes; echo stays off, so it never shows.
  termios asking = hold.programModes();
  asking.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  asking.c_cc[VMIN] = 0;
  asking.c_cc[VTIME] = 0;
  ProgramModes modes(hold, asking);
  WakePipe wakes;
  if (readableWithin(wakes, input, 0)) return std::nullopt;

  std::string question(drawn);
  question += "\x1b[6n";
  writeTo(terminal, question);
  // Byte by byte, so that what follows the answer stays where it is. A key
  // typed in this very moment is taken, but the answer after it is still
  // read, so that it does not reach the shell.
  const Deadline until(TerminalCapabilities::cursorReportMilliseconds);
  ReportReader reader;
  for (;;) {
    const int left = until.left();
    if (left == 0) return std::nullopt;
    if (!readableWithin(wakes, input, left)) continue;  // woken, or the time is up
    char byte = 0;
    const ssize_t count = ::read(input, &byte, 1);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) return std::nullopt;
    switch (reader.take(byte)) {
      case ReportReader::Step::whole:
        return reader.column();
      case ReportReader::Step::notReport:
        reader = ReportReader();
        reader.take(byte);
        break;
      case ReportReader::Step::more:
        break;
    }
  }
}

}  // namespace quorvalist::posix
