/*
 * Pins down the round trip for each tail length and the refusal of other spellings.
 */
#include "permitd/base64url.h"

#include <gtest/gtest.h>

namespace permitd {
namespace {

TEST(Base64Url, RoundTripsEveryTailLength) {
  const std::string bytes("\xfb\xff\x00\x01\x7f\x80", 6);
  for (size_t n = 0; n <= bytes.size(); ++n) {
    std::string in = bytes.substr(0, n);
    std::string enc = base64url_encode(in);
    EXPECT_EQ(enc.find_first_of("+/="), std::string::npos) << enc;
    auto dec = base64url_decode(enc);
    ASSERT_TRUE(dec.has_value()) << enc;
    EXPECT_EQ(*dec, in);
  }
  // The 16 bits split into 62, 63 and, filled up with two zeros, 60.
  EXPECT_EQ(base64url_encode("\xfb\xff"), "-_8");
}

TEST(Base64Url, RejectsWhatIsNotTheUniqueEncoding) {
  // "QR" leaves the bits 0001 after its byte 0x41, whose encoding is "QQ".
  for (const char* text : {"QQ==", "Q", "QQ\n", "a+b/", "QR"}) {
    EXPECT_FALSE(base64url_decode(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace permitd
