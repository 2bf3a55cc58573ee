#include "util/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct Case {
  std::string bytes;
  std::size_t length;  // of the sequence at the start
  char32_t cp;         // when length > 0
};

TEST(Utf8, SequenceLengthAndCodePoint) {
  const Case cases[] = {
      {"a", 1, U'a'},
      {std::string("\0", 1), 1, 0},
      {"\xC2\x80", 2, 0x80},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xED\x9F\xBF", 3, 0xD7FF},
      {"\xEF\xBF\xBD", 3, 0xFFFD},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xE2\x82\xACrest", 3, 0x20AC},  // only the first character counts
      // Not well-formed: 0.
      {"", 0, 0},
      {"\x80", 0, 0},              // continuation byte alone
      {"\xC0\xAF", 0, 0},          // overlong '/'
      {"\xC1\xBF", 0, 0},          // overlong
      {"\xE0\x80\x8A", 0, 0},      // overlong newline
      {"\xED\xA0\x80", 0, 0},      // surrogate U+D800
      {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},  // no such lead byte
      {"\xE2\x82", 0, 0},          // truncated
      {"\xC3\n", 0, 0},            // broken by a line end
      {"\xFF", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(utf8::sequence_length(c.bytes), c.length);
    if (c.length > 0) {
      EXPECT_EQ(utf8::code_point(c.bytes, c.length), c.cp);
    }
  }
}

TEST(Utf8, ValidityAndCountOfWholeTexts) {
  struct Text {
    std::string bytes;
    bool valid;
    std::size_t chars;
  };
  const Text texts[] = {
      {"", true, 0},
      {"plain", true, 5},
      {"caf\xC3\xA9 \xE4\xB8\xAD\xF0\x9F\x98\x80", true, 7},
      {"a\x80"
       "b",
       false, 3},              // a stray byte counts as one
      {"\xE2\x82", false, 2},  // each byte of a cut sequence too
      {"\xED\xA0\x80", false, 3},
      {"ok\xC3\xA9\xC3", false, 4},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(testing::PrintToString(t.bytes));
    EXPECT_EQ(utf8::is_valid(t.bytes), t.valid);
    EXPECT_EQ(utf8::count_chars(t.bytes), t.chars);
  }
}

}  // namespace
