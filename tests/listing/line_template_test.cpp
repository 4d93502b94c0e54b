/*
 * Checks how LineTemplate fills a template's fields with numbers and texts. A test begins a line
 * on a RecordingTarget, puts items in the order of the fields and ends the line, then compares
 * what the target recorded. A failure leaves a put call as a RunError, after the literals in front
 * of the failing point have been written. One test holds this stepwise path against formatEntry,
 * which fills a FormattedLine from a ParsedTemplate in a single call.
 */
#include "listing/line_template.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/run_error.hpp"
#include "support/board.hpp"

namespace quorvalist {
namespace {

// Records what reaches the target and by which operation.
class RecordingTarget final : public OutputTarget {
 public:
  std::string text;
  std::vector<std::string> calls;

  void writeChar(char byte) override {
    text += byte;
    calls.push_back(std::string("char ") + byte);
  }
  void writeChars(std::string_view bytes) override {
    text += bytes;
    calls.push_back("chars " + std::string(bytes));
  }
  void endLine() override {
    // The bar stands for the line end, so a recorded text without one shows that endLine was not
    // reached.
    text += "|";
    calls.push_back("end");
  }
};

std::string formatNumber(std::string_view templateText, std::int16_t value) {
  RecordingTarget target;
  LineTemplate line;
  line.beginLine(templateText, target);
  line.putNumber(value);
  line.endLine();
  return target.text;
}

// The comma counts as one of the five columns: 1,000 fills the field exactly, while 10,000 needs
// six. A number too wide is written whole behind a percent sign instead of being cut. The minus
// sign takes a column as well, so -1000 already overflows where 1000 fits.
TEST(LineTemplateNumber, FillsAFiveColumnFieldWithSeparators) {
  const struct {
    std::int16_t value;
    const char* field;
  } cases[] = {
      {1, "    1"},       {42, "   42"},       {999, "  999"},      {1000, "1,000"},
      {1234, "1,234"},    {9999, "9,999"},     {10000, "%10,000"},  {32767, "%32,767"},
      {0, "    0"},       {-1, "   -1"},       {-999, " -999"},     {-1000, "%-1,000"},
      {-32768, "%-32,768"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(formatNumber("####,", c.value), std::string(c.field) + "|");
  }
}

// "#,##" is four columns wide, one short for 1,234, so the percent sign appears; "#,###" has the
// five it needs. Where the comma stands in the field does not move the separator, which goes
// before the last three digits.
TEST(LineTemplateNumber, SeparatorsOnlyWithACommaAndCommaCountsAsAPosition) {
  EXPECT_EQ(formatNumber("#####", 12345), "12345|");
  EXPECT_EQ(formatNumber("######", 1234), "  1234|");
  EXPECT_EQ(formatNumber("#,##", 1234), "%1,234|");
  EXPECT_EQ(formatNumber("#,###", 1234), "1,234|");
  EXPECT_EQ(formatNumber("#,####", 1234), " 1,234|");
  EXPECT_EQ(formatNumber("#", 7), "7|");
  EXPECT_EQ(formatNumber("#", 12), "%12|");
  EXPECT_EQ(formatNumber("##########,", -32768), "    -32,768|");
}

// Both backslashes count toward the width: a pair with nothing between is a field of 2, and each
// space between adds one.
TEST(LineTemplateText, CutsOrFillsToTheFieldWidth) {
  const struct {
    const char* templateText;
    const char* text;
    const char* expected;
  } cases[] = {
      {"\\\\", "abc", "ab|"},
      {"\\ \\", "abc", "abc|"},
      {"\\  \\", "ab", "ab  |"},
      {"\\  \\", "", "    |"},
      {"<\\ \\>", "xyz", "<xyz>|"},
      {"\\ x\\ \\", "ab", "\\ xab |"},  // a lone backslash is a literal
      {"\\", "", "\\"},                 // ... and without a field the line fails
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.templateText);
    RecordingTarget target;
    LineTemplate line;
    line.beginLine(c.templateText, target);
    // In the last case putText throws and endLine is skipped. In the others an unexpected throw
    // would lose the bar and fail the comparison below.
    try {
      line.putText(c.text);
      line.endLine();
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), 5);
    }
    EXPECT_EQ(target.text, c.expected);
  }
}

TEST(LineTemplate, WritesTheListingFileLine) {
  RecordingTarget target;
  LineTemplate line;
  line.beginLine(fileTemplate, target);
  line.putNumber(7);
  line.putText("General chat");  // a short text gets its spaces by a second write
  // The 41 bytes are cut to the field's 29, "none" and 25 spaces, and go out in one write.
  // "General chat" has 12 bytes and needs 27 spaces more to fill its 39.
  line.putText(testing::padded("none", 41));
  line.endLine();
  EXPECT_EQ(target.text,
            "    7 General chat                           none                         |");
  EXPECT_EQ(target.calls,
            (std::vector<std::string>{"chars     7", "char  ", "chars General chat",
                                      "chars " + std::string(27, ' '),
                                      "chars none" + std::string(25, ' '), "end"}));
}

TEST(LineTemplate, ScreenTemplateHasTwoSpacesAfterTheNumber) {
  RecordingTarget target;
  LineTemplate line;
  line.beginLine(screenTemplate, target);
  line.putNumber(10000);
  // Both texts overrun their fields, which keep 39 and 29 bytes with nothing between them. The
  // overflowing number is seven bytes instead of five and pushes the rest of the line two columns
  // right.
  line.putText(std::string(41, 'd'));
  line.putText(std::string(41, 'n'));
  line.endLine();
  EXPECT_EQ(target.text, "%10,000  " + std::string(39, 'd') + std::string(29, 'n') + "|");
}

// A field's text from the bytes before a NUL.
FieldText textOf(std::string_view bytes) {
  // The zeroed array supplies the NUL behind the copied bytes. std::copy checks no bound, so the
  // text must be shorter than the field.
  FieldBytes field{};
  std::copy(bytes.begin(), bytes.end(), field.begin());
  return fieldText(field);
}

TEST(LineTemplate, FormatsAnEntryAsItsItemsAreFormatted) {
  // One line held for every case: each is made in place of the one before.
  FormattedLine formatted;
  LineTemplate line;
  for (const std::string_view templateText : {fileTemplate, screenTemplate}) {
    const ParsedTemplate parsed(templateText);
    // The values stand on both sides of each change in form: 999 and 1000 for the separator, 9999
    // and 10000 for the overflow, -999 and -1000 for both at once.
    for (const std::int16_t number : {1, 999, 1000, 9999, 10000, 32767, -1, -999, -1000, -32768}) {
      for (const std::string_view description : {"", "General chat", "forty characters long, so cut at 39 ...."}) {
        ConferenceEntry entry;
        entry.number = number;
        entry.description = textOf(description);
        entry.network = textOf("BenchNet zone 1, cut at twenty-nine");
        RecordingTarget target;
        line.beginLine(parsed, target);
        line.putNumber(entry.number);
        line.putText(entry.description.text());
        line.putText(entry.network.text());
        line.endLine();
        line.formatEntry(parsed, formatted, entry);
        // The formatted bytes carry no line end, so the bar is added here to match the recorded
        // text.
        EXPECT_EQ(std::string(formatted.bytes()) + "|", target.text) << templateText << " " << number;
      }
    }
  }
}

// After the 1 the template stands at its closing bracket. Putting the 2 writes that bracket,
// starts over and writes the opening one before the number.
TEST(LineTemplate, ATemplateUsedUpBeginsAgainOnTheSameLine) {
  RecordingTarget target;
  LineTemplate line;
  line.beginLine("[#]", target);
  line.putNumber(1);
  line.putNumber(2);
  line.putNumber(3);
  line.endLine();
  EXPECT_EQ(target.text, "[1][2][3]|");

  // Literals after the last field used are written; those before the next
  // field are not written until an item comes.
  RecordingTarget second;
  line.beginLine("a#b\\ \\c", second);
  line.putNumber(4);
  line.endLine();
  EXPECT_EQ(second.text, "a4b|");
}

// The text field is still unfilled when the first line ends. If beginLine kept the old position,
// the 2 would meet that field and fail as a type mismatch.
TEST(LineTemplate, EachLineStartsAfresh) {
  RecordingTarget target;
  LineTemplate line;
  line.beginLine("#x\\ \\", target);
  line.putNumber(1);
  line.endLine();
  line.beginLine("#x\\ \\", target);
  line.putNumber(2);
  line.endLine();
  EXPECT_EQ(target.text, "1x|2x|");
}

// A used-up template begins again, so one without any field has to fail rather than be searched
// for ever.
TEST(LineTemplateErrors, NoFieldIsIllegalFunctionCallAfterItsLiterals) {
  for (std::string_view templateText : {"", "abc", "\\ x"}) {
    SCOPED_TRACE(std::string(templateText));
    RecordingTarget target;
    LineTemplate line;
    line.beginLine(templateText, target);
    try {
      line.putNumber(1);
      ADD_FAILURE() << "no failure";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), 5);
      EXPECT_EQ(error.message(), "Illegal function call");
    }
    EXPECT_EQ(target.text, templateText);
  }
}

TEST(LineTemplateErrors, AnItemOfTheWrongKindIsTypeMismatch) {
  RecordingTarget target;
  LineTemplate line;
  line.beginLine("#", target);
  try {
    line.putText("x");
    ADD_FAILURE() << "no failure";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number(), 13);
    EXPECT_EQ(error.message(), "Type mismatch");
  }
  // The failed line was never ended, yet beginLine takes up the new template. Its "ab" is written
  // before the number meets a text field.
  line.beginLine("ab\\\\", target);
  EXPECT_THROW(line.putNumber(1), RunError);
  EXPECT_EQ(target.text, "ab");
}

}  // namespace
}  // namespace quorvalist
