#include "util/base64url.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64Url, Decodes) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"", ""},
      {"Zg", "f"},
      {"Zm8", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg", "foob"},
      {"Zm9vYmE", "fooba"},
      {"Zm9vYmFy", "foobar"},
      {"-_-_", "\xfb\xff\xbf"},       // the two URL-safe letters
      {"Zm9v\r\nYmFy\n", "foobar"},   // line breaks are skipped
      {"Zh", "f"},                    // unused low bits are ignored
      {"AAE", std::string_view("\0\1", 2)},
  };
  for (const auto& c : cases) {
    auto got = base64url_decode(c.in);
    ASSERT_TRUE(got.has_value()) << c.in;
    EXPECT_EQ(*got, c.want) << c.in;
  }
}

TEST(Base64Url, EncodesWhatDecodesBack) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},         {"f", "Zg"},         {"fo", "Zm8"},
      {"foo", "Zm9v"},  {"foob", "Zm9vYg"},  {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "-_-_"}, {std::string_view("\0\1", 2), "AAE"},
  };
  for (const auto& [data, text] : cases) {
    EXPECT_EQ(base64url_encode(data), text);
    EXPECT_EQ(base64url_decode(text), std::string(data));
  }
}

TEST(Base64Url, Rejects) {
  for (std::string_view in : {
           "Zg==",    // padding
           "Zm9v=",   // padding after a full group
           "Z",       // one character left over
           "Zm9vY",   // one character left over after a group
           "Zm+v",    // standard alphabet
           "Zm/v",    // standard alphabet
           "Zm 9v",   // blank
           "Zm\t9v",  // tab
           "Zm.9v",
           "Zm9v\xc3\xa9",
       }) {
    EXPECT_FALSE(base64url_decode(in).has_value()) << in;
  }
}

}  // namespace
