// The progress screen's texts, colours and places.
#include "run/progress_screen.hpp"

#include <string_view>

namespace quorvalist {

namespace {

constexpr std::string_view title = "Quorvalist v" QUORVALIST_VERSION;
constexpr std::string_view purpose =
    "-prints TriBBS conferences and their networks to an ascii file/printer";
constexpr std::string_view notice = "Copyright (c) 2026 the Quorvalist authors. MIT licence.";
constexpr std::string_view header =
    " conf# desc                                   network";

static_assert(notice.size() <= 80, "the maker's notice must fit one row");
static_assert(header.size() == 53);

}  // namespace

void ProgressScreen::writeLine(std::string_view text) {
  screen_.writeText(text);
  screen_.endLine();
}

void ProgressScreen::showBanner() {
  screen_.clear();
  screen_.setForeground(15);
  writeLine(title);
  screen_.setForeground(11);
  writeLine(purpose);
  screen_.setForeground(9);
  writeLine(notice);
}

void ProgressScreen::showConference(const ConferenceEntry& entry) {
  screen_.placeCursor(5, 1);
  screen_.setForeground(12);
  writeLine(header);
  screen_.setForeground(14);
  line_.writeEntry(screenLine_, screen_, entry);
}

void ProgressScreen::showPrinting() {
  screen_.placeCursor(9, 2);
  writeLine("Printing output. Please wait..");
}

void ProgressScreen::showDone() {
  screen_.placeCursor(9, 2);
  screen_.setForeground(10);
  writeLine("Done!                          ");
  for (int i = 0; i < 5; ++i) screen_.endLine();
}

}  // namespace quorvalist
