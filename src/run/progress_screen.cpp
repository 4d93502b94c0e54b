// The progress screen's texts, colours and places.
#include "run/progress_screen.hpp"

#include <string_view>
#include <utility>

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

[[gnu::hot]] void ProgressScreen::writeLine(std::string_view text) {
  screen_.writeText(text);
  screen_.endLine();
}

void ProgressScreen::showBanner() {
  // No frame of the cleared screen alone: the banner's own comes before
  // the first file is opened.
  screen_.holdFrames(true);
  screen_.clear();
  screen_.setForeground(15);
  writeLine(title);
  screen_.setForeground(11);
  writeLine(purpose);
  screen_.setForeground(9);
  writeLine(notice);
  screen_.holdFrames(false);
}

void ProgressScreen::beforeStep() {
  if (!screen_.showsNow()) return;
  showHeld();
  screen_.presentWhenDue();
}

[[gnu::hot]] void ProgressScreen::showConference(const ConferenceEntry& entry) {
  // Formatted apart, then written in one run: the screen's character rule
  // is the same for each byte however the bytes come.
  next_->clear();
  line_.writeEntry(screenLine_, *next_, entry);
  // A plain line changes only the cells of rows 5 and 6 that the next
  // conference's draw covers again, unless that one is narrower; every
  // other byte (a bell, a clear, a line break, a move) changes the screen
  // beyond them, so that conference is drawn whenever it comes.
  if (screen_.showsNow() || !TextScreen::storesPlainly(next_->bytes())) {
    showHeld();
    draw(*next_);
    return;
  }
  if (holding_ && held_->bytes().size() > next_->bytes().size()) showHeld();
  std::swap(held_, next_);
  holding_ = true;
}

[[gnu::hot]] void ProgressScreen::writeHeader() {
  screen_.placeCursor(5, 1);
  screen_.setForeground(12);
  writeLine(header);
  screen_.setForeground(14);
}

[[gnu::hot]] void ProgressScreen::draw(const ShownLine& line) {
  writeHeader();
  screen_.writeChars(line.bytes());
  screen_.endLine();
}

[[gnu::hot]] void ProgressScreen::showHeld() {
  if (!holding_) return;
  holding_ = false;
  // The frame that comes next shows it whole, as the screen stood after it
  // was listed, never the row before it.
  screen_.holdFrames(true);
  draw(*held_);
  screen_.holdFrames(false);
}

void ProgressScreen::showPrinting() {
  showHeld();
  screen_.placeCursor(9, 2);
  writeLine("Printing output. Please wait..");
}

void ProgressScreen::showDone() {
  showHeld();
  screen_.placeCursor(9, 2);
  screen_.setForeground(10);
  writeLine("Done!                          ");
  for (int i = 0; i < 5; ++i) screen_.endLine();
}

}  // namespace quorvalist
