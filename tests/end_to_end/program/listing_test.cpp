// The built program on fixture boards: "conflist.txt" byte for byte, the exit
// status, the report line, and "mconf.dat" left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "end_to_end/program/program.hpp"
#include "support/board.hpp"

namespace quorvalist::testing {
namespace {

// The report line, as the end of a redirected output.
std::string reportPattern(const std::string& message, const std::string& step) {
  // Both parameters go into the pattern unescaped, so they must hold no regex characters that are
  // meant literally. The four digits before the colon may be any upper-case hexadecimal ones; only
  // the step after it is fixed.
  return "\r\n\r\n" + message + " in module QUORVALS at address [0-9A-F]{4}:" + step + "\r\n$";
}

// Searches instead of matching the whole text, because the screen output comes before the report;
// the "$" in the pattern ties it to the end.
bool endsWithReport(const std::string& output, const std::string& pattern) {
  return std::regex_search(output, std::regex(pattern));
}

// Six line ends: the first closes the "Done!" line, the other five are empty lines.
const std::string doneLines = "Done!                          \r\n\r\n\r\n\r\n\r\n\r\n";

bool endsWith(const std::string& text, const std::string& end) {
  // The size is compared first because the subtraction is unsigned and would wrap around for a
  // text shorter than the ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The line is spelled out here without fileLine, which fixes the layout independently of that
// helper: 5 for the number, 1 blank, 39 for the description, 29 for the network and 2 for CR LF
// make 76.
TEST(Listing, TheCanonicalLineIsSeventySixBytes) {
  BoardDirectory board;
  board.write("mconf.dat", record("General chat", "none"));
  Outcome outcome = board.run();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(board.read("conflist.txt"),
            "    1 General chat                           "
            "none                         \r\n");
}

TEST(Listing, FixtureBoards) {
  const std::string fidonet = "FidoNet";
  // Records are 256 bytes and the description starts after the first 20, so a file that stops
  // right there adds no line, while one that stops after "Third" and its NUL still adds one with
  // an empty network. The explicit length 5 keeps the NUL and the four bytes after it in the
  // string. A text of 41 characters leaves no NUL in its field; the step then tells which field
  // failed, 0070 for the description and 008E for the network. Lines of earlier records stay in
  // the listing.
  const struct {
    const char* what;
    std::string board;
    std::string listing;
    int status;
    std::string report;  // a pattern; empty when nothing is written
  } cases[] = {
      {"empty file", "", "", 0, ""},
      {"first description empty", record("", "net") + record("later", "x"), "", 0, ""},
      {"end of the list in the middle",
       record("One", "a") + record("Two", "b") + record("", "c") + record("Four", "d"),
       fileLine("    1", "One", "a") + fileLine("    2", "Two", "b"), 0, ""},
      {"ends inside the third description",
       record("One", "a") + record("Two", "b") + std::string(20, '\x01') + "Third" +
           std::string("\0xxxx", 5),
       fileLine("    1", "One", "a") + fileLine("    2", "Two", "b") +
           fileLine("    3", "Third", ""),
       0, ""},
      {"256 x 2 + 20 bytes", record("One", "a") + record("Two", "b") + std::string(20, 'j'),
       fileLine("    1", "One", "a") + fileLine("    2", "Two", "b"), 0, ""},
      {"a description without NUL at record 3",
       record("One", "a") + record("Two", "b") + record(std::string(41, 'X'), "c"),
       fileLine("    1", "One", "a") + fileLine("    2", "Two", "b"), 5,
       reportPattern("Illegal function call", "0070")},
      {"a network without NUL at record 2",
       record("One", "a") + record("Two", std::string(41, 'N')) + record("Three", "c"),
       fileLine("    1", "One", "a"), 5, reportPattern("Illegal function call", "008E")},
      {"a description without NUL at record 1, ending the old listing",
       record(std::string(41, 'X'), "c"), "", 5, reportPattern("Illegal function call", "0070")},
      {"control bytes and bytes above 127 pass unchanged",
       record("Tab\there\rCR\x1a\x1b[31m", "\xe9\xff\x80" + fidonet),
       fileLine("    1", "Tab\there\rCR\x1a\x1b[31m", "\xe9\xff\x80" + fidonet), 0, ""},
      {"40 and 39 characters, a network over 29",
       record(std::string(40, 'a'), std::string(35, 'n')) + record(std::string(39, 'b'), " "),
       fileLine("    1", std::string(39, 'a'), std::string(29, 'n')) +
           fileLine("    2", std::string(39, 'b'), ""),
       0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoardDirectory board;
    board.write("mconf.dat", c.board);
    // The old listing is 3,002 bytes, longer than any expected one, so a program that wrote over
    // it without emptying it first would leave old bytes at the end.
    board.write("conflist.txt", std::string(3000, 'o') + "\r\n");
    Outcome outcome = board.run();
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(board.read("conflist.txt"), c.listing);
    EXPECT_EQ(board.read("mconf.dat"), c.board);
    if (c.report.empty()) {
      EXPECT_TRUE(endsWith(outcome.output, doneLines)) << outcome.output;
      // The module name stands in the report line, so its absence shows that no report was written
      // anywhere in the output.
      EXPECT_EQ(outcome.output.find("QUORVALS"), std::string::npos);
    } else {
      EXPECT_TRUE(endsWithReport(outcome.output, c.report)) << outcome.output;
    }
  }
}

TEST(Listing, AnAbsentConferenceFileIsCreatedEmpty) {
  BoardDirectory board;
  Outcome outcome = board.run();
  EXPECT_EQ(outcome.status, 0);
  // An absent file also reads as an empty string, so existence has to be checked apart from the
  // contents.
  EXPECT_TRUE(board.exists("mconf.dat"));
  EXPECT_EQ(board.read("mconf.dat"), "");
  EXPECT_TRUE(board.exists("conflist.txt"));
  EXPECT_EQ(board.read("conflist.txt"), "");
}

// A board copied from DOS has its names in capitals; DOS found them by any
// letters' case, and so does the program. A file it must create has the
// lower-case name.
TEST(Listing, NamesInOtherLettersCaseAreTheBoardsFiles) {
  // In each case two files must be there after the run: either both were present, or the listing
  // is the one file the program had to create.
  const struct {
    const char* what;
    std::vector<std::string> present;  // written before the run
    const char* listing;                // where the listing must land
  } cases[] = {
      {"both in capitals", {"MCONF.DAT", "CONFLIST.TXT"}, "CONFLIST.TXT"},
      {"no listing yet", {"MCONF.DAT"}, "conflist.txt"},
      {"mixed case", {"Mconf.Dat", "Conflist.Txt"}, "Conflist.Txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoardDirectory board;
    for (const std::string& name : c.present) {
      // The first letter tells the two files apart: names with "C" get 500 bytes of old listing,
      // the others a board with one conference.
      board.write(name, name[0] == 'C' ? std::string(500, 'o') : record("One", "a"));
    }
    Outcome outcome = board.run();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(board.read(c.listing), fileLine("    1", "One", "a"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(board.path())) ++entries;
    EXPECT_EQ(entries, 2u) << "a file was created beside the board's own";
  }
}

// A directory in the place of mconf.dat makes the opening fail. That the old listing survives
// shows the order: the conference file is opened before the listing is emptied.
TEST(Listing, AFailureOpeningTheConferenceFileLeavesTheOldListing) {
  BoardDirectory board;
  std::filesystem::create_directory(board.path() / "mconf.dat");
  board.write("conflist.txt", "old listing\r\n");
  Outcome outcome = board.run();
  EXPECT_EQ(outcome.status, 75);
  EXPECT_TRUE(endsWithReport(outcome.output, reportPattern("Path/File access error", "0041")))
      << outcome.output;
  EXPECT_EQ(board.read("conflist.txt"), "old listing\r\n");
}

// Here mconf.dat opens well, so the failure comes at the later step 004A, not at 0041 as in the
// test above.
TEST(Listing, AListingNamedLikeADirectoryIsRefused) {
  BoardDirectory board;
  board.write("mconf.dat", record("One", "a"));
  std::filesystem::create_directory(board.path() / "conflist.txt");
  Outcome outcome = board.run();
  EXPECT_EQ(outcome.status, 75);
  EXPECT_TRUE(endsWithReport(outcome.output, reportPattern("Path/File access error", "004A")))
      << outcome.output;
}

// Numbers past 9,999 take the "%" and push the line right; past 32,767 they
// wrap to -32,768 and count on up to 0 and beyond.
TEST(Listing, NumbersPastTenThousandAndPastTheWrap) {
  // Just past 65,536, so the count runs through the whole 16-bit range and starts again:
  // conference 65,537 has number 1 and the last one number 4.
  const int conferences = 65540;
  std::string bytes;
  bytes.reserve(conferences * 256);
  for (int k = 1; k <= conferences; ++k) bytes += record("Conference " + std::to_string(k), "Net");
  BoardDirectory board;
  board.write("mconf.dat", bytes);
  Outcome outcome = board.run();
  // An ASSERT and not an EXPECT, as nothing below has a meaning without a complete listing.
  ASSERT_EQ(outcome.status, 0);

  std::vector<std::string> lines;
  const std::string listing = board.read("conflist.txt");
  // Each piece keeps its CR LF, so the comparison with fileLine covers the line end too.
  for (std::size_t at = 0; at < listing.size();) {
    std::size_t end = listing.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "the listing does not end with CR LF";
    lines.push_back(listing.substr(at, end + 2 - at));
    at = end + 2;
  }
  // Must stop the test on a mismatch, since the lines below are taken by index without a further
  // check.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(conferences));
  // The number is the conference as a signed 16-bit value: 32,768 - 65,536 = -32,768 and 64,537 -
  // 65,536 = -999. The field is five wide, so "9,999" and " -999" fit, while "-1,000" needs six
  // and takes the "%".
  const struct {
    int conference;
    const char* number;
  } cases[] = {
      {1, "    1"},       {999, "  999"},     {1000, "1,000"},    {9999, "9,999"},
      {10000, "%10,000"}, {32767, "%32,767"}, {32768, "%-32,768"}, {32769, "%-32,767"},
      {64536, "%-1,000"}, {64537, " -999"},   {65535, "   -1"},   {65536, "    0"},
      {65537, "    1"},   {65540, "    4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conference);
    EXPECT_EQ(lines[c.conference - 1],
              fileLine(c.number, "Conference " + std::to_string(c.conference), "Net"));
  }
  // Indexes are one below the conference. "%10,000" is seven characters in place of five, so 76
  // becomes 78; "%-32,768" is eight, so 79.
  EXPECT_EQ(lines[9999].size(), 78u);
  EXPECT_EQ(lines[32767].size(), 79u);
  EXPECT_EQ(board.read("mconf.dat"), bytes);
}

}  // namespace
}  // namespace quorvalist::testing
