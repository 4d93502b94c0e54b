/*
 * Checks how CommandLine reads the tail of the command line. The tail is normalised and compared
 * with the print switch, and a tail that is neither empty nor the switch yields a note for the
 * user.
 */
#include "run/command_line.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvalist {
namespace {

// The text ends at a carriage return, so junk behind it is ignored. Only spaces may lead, while
// spaces and tabs may trail. D0 is the letter P, 50, with its top bit set: the comparison must use
// all eight bits.
TEST(PrintSwitch, OnlySlashPrInAnyCaseAfterLeadingSpacesAndBeforeTrailingBlanks) {
  const struct {
    std::string tail;
    bool set;
  } cases[] = {
      {"/PR", true},       {"/pr", true},       {"/Pr", true},          {"   /PR", true},
      {"/PR ", true},      {"/PR \t ", true},   {"\t/PR", false},       {"/PRN", false},
      {"/P R", false},
      {"PR", false},       {"-PR", false},      {"/PR /PR", false},     {"", false},
      {"/PR\xe9", false},  {"/\xd0R", false},   {"/PR\r", true},        {"/PR\rjunk", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(CommandLine(c.tail).isPrintSwitch(), c.set);
  }
}

// The cut at the carriage return comes before the trimming, so " x \r " loses the space in front
// of the return too.
TEST(PrintSwitch, TheCommandLineTextIsNormalised) {
  const struct {
    std::string tail;
    std::string text;
  } cases[] = {
      {"  abc ", "ABC"}, {"\tx", "\tX"}, {"a\rb", "A"}, {"z\xe9q", "Z\xe9Q"}, {"   ", ""},
      {"a b \t", "A B"}, {" x \r ", "X"}, {"\t", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(commandLineText(c.tail), c.text);
  }
  // The brace, backquote and at sign are direct neighbours of the letter ranges and catch a bound
  // that is off by one.
  EXPECT_EQ(upperCase("az{`AZ@\x80"), "AZ{`AZ@\x80");
  EXPECT_EQ(upperCase(""), "");
}

// The fixed words take 13 and 44 columns, so 22 bytes of tail make 79. A tail of 23 is cut to 19
// bytes and three dots, again 22.
TEST(PrintSwitch, TheNoteNamesTheCommandLineWithoutItsEndingBlanksInOneRowOf80Columns) {
  const std::string after = "\" is not /PR: the list was made, not printed\n";
  const struct {
    std::string tail;
    std::string shown;  // empty: no note
  } cases[] = {
      {"", ""},
      {"/PR \t", ""},
      {"/X", "/X"},
      // cmd.exe leaves the blanks before a redirection in the tail.
      {"  /X  ", "/X"},
      {"/X \t \r more", "/X"},
      {"\t/PR", "?/PR"},
      {"lp\tt\x1b[2J", "lp?t?[2J"},
      {std::string(22, 'x'), std::string(22, 'x')},
      {std::string(23, 'x'), std::string(19, 'x') + "..."},
      // "é" in UTF-8 is two bytes: the cut keeps both or neither.
      {std::string(18, 'x') + "\xc3\xa9" + "yyyy", std::string(18, 'x') + "..."},
      {std::string(17, 'x') + "\xc3\xa9" + "yyyy", std::string(17, 'x') + "\xc3\xa9..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    const std::string note = CommandLine(c.tail).ignoredNote();
    if (c.shown.empty()) {
      EXPECT_EQ(note, "");
      continue;
    }
    EXPECT_EQ(note, "quorvalist: \"" + c.shown + after);
    EXPECT_LE(note.size() - 1, 79u);
  }
}

}  // namespace
}  // namespace quorvalist
