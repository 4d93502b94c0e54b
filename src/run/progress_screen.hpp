// What the run shows while it works: the banner, the column header with the
// conference just listed, the printing message and "Done!".
#pragma once

#include "screen/text_screen.hpp"
#include "listing/conference_entry.hpp"
#include "listing/line_template.hpp"

namespace quorvalist {

class ProgressScreen {
 public:
  explicit ProgressScreen(TextScreen& screen) : screen_(screen) {}

  // Clears the screen and writes the three banner rows.
  void showBanner();
  // Rows 5 and 6: the column header and the conference by the screen template.
  void showConference(const ConferenceEntry& entry);
  // Row 9, column 2, in the colour in force.
  void showPrinting();
  // "Done!" on row 9, column 2, then five empty lines: the cursor ends on row 15.
  void showDone();

 private:
  void writeLine(std::string_view text);

  TextScreen& screen_;
  const ParsedTemplate screenLine_{screenTemplate};  // parsed once per run
  LineTemplate line_;
};

}  // namespace quorvalist
