#include "util/ascii.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Ascii, OnlyAsciiLettersChangeCase) {
  struct Case {
    std::string in, lower, upper;
  };
  const Case cases[] = {
      {"", "", ""},
      {"AccessToken", "accesstoken", "ACCESSTOKEN"},
      // The letters' neighbours in the table: @ [ ` { stay.
      {"@AZ[`az{", "@az[`az{", "@AZ[`AZ{"},
      // UTF-8 and Latin-1 bytes, digits, controls and NUL are left alone.
      {std::string("\xc3\x84\xe4-9\x01\0Z\0", 9), std::string("\xc3\x84\xe4-9\x01\0z\0", 9),
       std::string("\xc3\x84\xe4-9\x01\0Z\0", 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ascii::to_lower(c.in), c.lower);
    EXPECT_EQ(ascii::to_upper(c.in), c.upper);
  }
}

TEST(Ascii, EqualsIgnoringCase) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"AccessToken", "accesstoken", true},
      {"ACCESSTOKEN", "accessToken", true},
      {"AccessToken", "AccessTokens", false},
      {"AccessToken", "AccessTokem", false},
      // Only A-Z fold: '@' and '`' sit next to the letters, and the bytes of
      // U+00C4 and U+00E4 differ in the same bit as ASCII case does.
      {"@", "`", false},
      {"[", "{", false},
      {"\xc3\x84", "\xc3\xa4", false},
      {std::string("a\0b", 3), std::string("A\0B", 3), true},
      {std::string("a\0b", 3), "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(ascii::equals_ignoring_case(c.a, c.b), c.equal);
    EXPECT_EQ(ascii::equals_ignoring_case(c.b, c.a), c.equal);
  }
}

}  // namespace
