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
      {"-_-_", "\xfb\xff\xbf"},      // the two URL-safe letters
      {"Zm9v\r\nYmFy\n", "foobar"},  // line breaks are skipped
      {"Zh", "f"},                   // unused low bits are ignored
      {"AAE", std::string_view("\0\1", 2)},
  };
  for (const auto& c : cases) {
    auto got = base64url_decode(c.in);
    ASSERT_TRUE(got.has_value()) << c.in;
    EXPECT_EQ(*got, c.want) << c.in;
  }
}

TEST(Base64Url, Encodes) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg"},
      {"fo", "Zm8"},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg"},
      {"fooba", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "-_-_"},  // the two URL-safe letters, never '+' or '/'
      {std::string_view("\0\1", 2), "AAE"},
  };
  for (const auto& c : cases) EXPECT_EQ(base64url_encode(c.in), c.want) << c.want;
}

// Every length of group tail (0, 1 or 2 bytes over) and every byte value
// comes back whole through the decoder.
TEST(Base64Url, DecodingUndoesEncoding) {
  std::string bytes;
  for (int i = 0; i < 256 + 2; ++i) {
    bytes.push_back(static_cast<char>(i * 37));
    auto back = base64url_decode(base64url_encode(bytes));
    ASSERT_TRUE(back.has_value()) << bytes.size();
    ASSERT_EQ(*back, bytes) << bytes.size();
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

TEST(Base64Url, EncodesEveryTailLengthAndRoundTrips) {
  const std::string bytes("\xfb\xff\x00\x01\x7f\x80", 6);
  const std::string_view want[] = {"", "-w", "-_8", "-_8A", "-_8AAQ", "-_8AAX8", "-_8AAX-A"};
  for (size_t n = 0; n <= bytes.size(); ++n) {
    const std::string in = bytes.substr(0, n);
    const std::string enc = base64url_encode(in);
    EXPECT_EQ(enc, want[n]) << n;
    auto dec = base64url_decode(enc);
    ASSERT_TRUE(dec.has_value()) << enc;
    EXPECT_EQ(*dec, in);
  }
}

}  // namespace
