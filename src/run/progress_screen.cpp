// The progress screen's texts, colours and places.
#include "run/progress_screen.hpp"

#include <algorithm>
#include <cstdint>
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
static_assert(std::ranges::none_of(header,
                                   [](char byte) { return TextScreen::isControl(static_cast<unsigned char>(byte)); }),
              "the header is written as a plain line");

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

namespace {

// The length of a number's text with thousands separators: its sign, its
// digits and their commas. A field's text is as long as its number's text
// or longer, growing with it, with separators or without; so a line whose
// number's text is no longer than another's is no wider than that one.
int numberTextLength(std::int16_t value) {
  const int magnitude = value < 0 ? -int{value} : int{value};
  // At most five digits: a 16-bit number.
  const int digits = 1 + (magnitude >= 10) + (magnitude >= 100) + (magnitude >= 1000) + (magnitude >= 10000);
  return (value < 0 ? 1 : 0) + digits + (digits - 1) / 3;
}

}  // namespace

[[gnu::hot]] void ProgressScreen::showConference(const ConferenceEntry& entry) {
  // A plain line changes only the cells of rows 5 and 6 that the next
  // conference's draw covers again, unless that one is narrower; every
  // other byte (a bell, a clear, a line break, a move) changes the screen
  // beyond them, so that conference is drawn whenever it comes. A byte that
  // acts in a text beyond what its field shows draws it too, which changes
  // nothing the frames show.
  if (screen_.showsNow() || !templatePlain_ || !TextScreen::storesPlainly(entry.description.text()) ||
      !TextScreen::storesPlainly(entry.network.text())) {
    showHeld();
    draw(entry);
    return;
  }
  const int length = numberTextLength(entry.number);
  if (holding_ && heldLength_ > length) showHeld();
  held_ = entry;
  heldLength_ = length;
  holding_ = true;
}

[[gnu::hot]] void ProgressScreen::writeHeader() {
  screen_.placeCursor(5, 1);
  screen_.setForeground(12);
  screen_.writePlainLine(header);
  screen_.setForeground(14);
}

[[gnu::hot]] void ProgressScreen::draw(const ConferenceEntry& entry) {
  line_.formatEntry(screenLine_, shown_, entry);
  writeHeader();
  screen_.writeChars(shown_.bytes());
  screen_.endLine();
}

[[gnu::hot]] void ProgressScreen::showHeld() {
  if (!holding_) return;
  holding_ = false;
  // The frame that comes next shows it whole, as the screen stood after it
  // was listed, never the row before it.
  screen_.holdFrames(true);
  draw(held_);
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
