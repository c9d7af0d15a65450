/*
 * Checks number parsing, list splitting and joining, checksums and the rule for relative names,
 * mostly with tables run in a loop. Bad input is expected to give a fixed result, such as zero or
 * nullopt, and not an exception. Each loop traces its input, so a failure names the row.
 */
#include <gtest/gtest.h>

#include <limits>

#include "assets/string_extensions.h"
#include "assets/utility.h"

using Strata::StringExtensions;
using Strata::Utility;

TEST(StringExtensions, LenientNumbersReadZeroWhenTheTextIsNoNumberOfThatType) {
  struct Case {
    const char* text;
    int asInt;
    std::uint32_t asUInt;
    std::uint64_t asULong;
    int asByte;
  };
  // Each type is judged by its own range: 4294967296 is one past the 32-bit unsigned maximum, so
  // it reads 0 as int and uint but in full as a 64-bit value. Likewise -3 gives 0 for the unsigned
  // types and does not wrap round.
  const Case cases[] = {
      {"42", 42, 42, 42, 42},
      {" 7 ", 7, 7, 7, 7},
      {"+5", 5, 5, 5, 5},
      {"-3", -3, 0, 0, 0},
      {"x", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {"12abc", 0, 0, 0, 0},
      {"300", 300, 300, 300, 0},
      {"4294967295", 0, 4294967295u, 4294967295u, 0},
      {"4294967296", 0, 0, 4294967296u, 0},
      {"18446744073709551616", 0, 0, 0, 0},
      {"2147483648", 0, 2147483648u, 2147483648u, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StringExtensions::IntValue(c.text), c.asInt);
    EXPECT_EQ(StringExtensions::UIntValue(c.text), c.asUInt);
    EXPECT_EQ(StringExtensions::ULongValue(c.text), c.asULong);
    EXPECT_EQ(StringExtensions::ByteValue(c.text), c.asByte);
  }
}

TEST(StringExtensions, IntArrayDropsEmptyPiecesAndRefusesPiecesThatAreNoNumber) {
  struct Case {
    const char* text;
    const char* split;
    std::optional<std::vector<int>> expected;
  };
  // Empty pieces vanish, so "|||" gives an empty list, but a single bad piece such as x voids the
  // whole result.
  const Case cases[] = {
      {"1,,2,", ",", std::vector<int>{1, 2}}, {"", "|", std::vector<int>{}},
      {"|||", "|", std::vector<int>{}},       {"3|4|-1", "|", std::vector<int>{3, 4, -1}},
      {"1::2", "::", std::vector<int>{1, 2}}, {"1|x|2", "|", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StringExtensions::IntArrayValue(c.text, c.split), c.expected);
  }
}

TEST(StringExtensions, JoinWritesEveryElementWithTheSeparator) {
  EXPECT_EQ(StringExtensions::Join("|", std::vector<int>{1, 20, 3}), "1|20|3");
  EXPECT_EQ(StringExtensions::Join(", ", std::vector<std::string>{"a", "b"}), "a, b");
  EXPECT_EQ(StringExtensions::Join("|", std::vector<int>{}), "");
}

TEST(Utility, Crc32IsTheZipCrc) {
  // The argument type picks the overload: a string_view is hashed as bytes, while a std::string is
  // a file path and gives 0 if there is no such file.
  EXPECT_EQ(Utility::ComputeCRC32(std::string_view("123456789")), 0xCBF43926u);
  EXPECT_EQ(Utility::ComputeCRC32(std::string("/no/such/file")), 0u);
}

TEST(Utility, OnlyNamesThatStayInTheirFolderAreSafe) {
  struct Case {
    std::string name;
    bool safe;
  };
  // Only a whole segment of two dots climbs, so a..b passes. The name with a zero byte needs its
  // length spelled out, as the literal would otherwise end at that byte.
  const Case cases[] = {
      {"ui.bundle", true},    {"scenes/login.bundle", true},
      {"a..b", true},         {"", false},
      {"../x", false},        {"a/../../x", false},
      {"/etc/passwd", false}, {"C:x", false},
      {"a\\b", false},        {std::string("a\0b", 3), false},
      {"a//b", false},        {"./a", false},
      {"a/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utility::IsSafeRelativeName(c.name), c.safe);
    // Must give a path for exactly the names the check accepts.
    EXPECT_EQ(Utility::PathInside("/base", c.name).has_value(), c.safe);
  }
}
