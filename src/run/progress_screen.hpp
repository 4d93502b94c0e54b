// What the run shows while it works: the banner, the column header with the
// conference just listed, the printing message and "Done!".
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "core/step_watch.hpp"
#include "screen/text_screen.hpp"
#include "listing/conference_entry.hpp"
#include "listing/line_template.hpp"

namespace quorvalist {

class ProgressScreen final : public StepWatch {
 public:
  explicit ProgressScreen(TextScreen& screen) : screen_(screen) {}

  // Clears the screen and writes the three banner rows; the frame that
  // first shows them is beforeStep's.
  void showBanner();
  // When a frame is due: the conference held back is drawn and the frame
  // shown. Before each step that may wait, so that a step that waits shows
  // the run as it stands, and after it, so that a resize or a stop during it
  // is painted over as soon as it returns.
  void beforeStep() override;
  // Rows 5 and 6: the column header and the conference by the screen
  // template. At a terminal, a conference that no frame would show before
  // the next one is held back instead, not even formatted: one whose texts
  // hold no byte that acts, and whose line is no narrower than the one held
  // before it.
  void showConference(const ConferenceEntry& entry);
  // Draws the conference held back, if any, without a frame of its own:
  // before anything else is written to the screen or the screen is left
  // as it stands (a failure report, a step that may block).
  void showHeld();
  // Row 9, column 2, in the colour in force.
  void showPrinting();
  // "Done!" on row 9, column 2, then five empty lines: the cursor ends on row 15.
  void showDone();

 private:
  void writeLine(std::string_view text);
  void writeHeader();  // row 5, and the colour of row 6
  // The header, then the conference's line, formatted apart and written in
  // one run: the screen's character rule is the same for each byte however
  // the bytes come.
  void draw(const ConferenceEntry& entry);

  TextScreen& screen_;
  const ParsedTemplate screenLine_{screenTemplate};  // parsed once per run
  // The template's own characters act on nothing, so that only the texts
  // can hold a byte that does.
  const bool templatePlain_ = TextScreen::storesPlainly(screenTemplate);
  LineTemplate line_;
  FormattedLine shown_;
  ConferenceEntry held_;
  int heldLength_ = 0;  // the length of its number's text
  bool holding_ = false;
};

}  // namespace quorvalist
