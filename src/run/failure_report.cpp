// The report of a failure: its line, closing the files, the prompt, the status.
#include "run/failure_report.hpp"

namespace quorvalist {

std::string FailureReport::failurePlace(std::uint16_t segment, std::uint16_t step) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string place(9, ':');
  for (int i = 0; i < 4; ++i) {
    place[3 - i] = digits[(segment >> (4 * i)) & 0xF];
    place[8 - i] = digits[(step >> (4 * i)) & 0xF];
  }
  return place;
}

void FailureReport::lineEnd() {
  console_.write("\r\n");
  screen_.followConsoleLineEnd();
}

void FailureReport::writeReport(const RunError& error, const std::string& place) {
  lineEnd();
  std::string text(error.message());
  if (!error.isSystemFailure()) {
    text += " in ";
    text += "module ";
    text += "QUORVALS";
    text += " at address ";
    text += place;
  }
  console_.write(text);
  lineEnd();
  // Where no one sees the screen (a log, cron's mail), the standard error
  // tells of the failure too, unless it is that same file.
  if (!capabilities_.outputIsTerminal() && !streams_.errorIsOutput()) {
    streams_.writeError("quorvalist: " + text + "\n");
  }
}

int FailureReport::report(const RunError& error, std::uint16_t step,
                          std::initializer_list<OpenFile*> files) {
  const std::string place = failurePlace(process_.codeSegment(), step);
  writeReport(error, place);
  for (OpenFile* file : files) {
    if (!file->isOpen()) continue;
    try {
      file->close();
    } catch (const RunError& second) {
      // The file is closed all the same; the next one still gets its turn.
      writeReport(second, place);
    }
  }
  if (error.isSystemFailure()) {
    // The screen stays as the run left it; the terminal is still released
    // when the screen's parts go.
    return 1;
  }
  if (capabilities_.inputIsTerminal() && capabilities_.outputIsTerminal()) {
    lineEnd();
    console_.write("Hit any key to return to system");
    keyboard_.awaitKey(promptPauseMilliseconds, console_);
    lineEnd();
  }
  screen_.finish();
  return error.number();
}

}  // namespace quorvalist
