#include "run/command_line.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvalist {
namespace {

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
  EXPECT_EQ(upperCase("az{`AZ@\x80"), "AZ{`AZ@\x80");
  EXPECT_EQ(upperCase(""), "");
}

}  // namespace
}  // namespace quorvalist
