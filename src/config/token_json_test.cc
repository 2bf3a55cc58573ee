/*
 * Checks decode_token_json and encode_token_json from both ends. Two shared tables drive the
 * decoder through accepted and refused content, two exact message comparisons pin the wording of
 * syntax errors, and the encoder is compared byte for byte before its output is fed back to the
 * decoder.
 */
#include "config/token_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/token_json_test_cases.h"

namespace {

using ::testing::HasSubstr;

TEST(TokenJsonTest, DecodesAcceptedForms) {
  for (const test_cases::TokenJsonAccepted& c : test_cases::token_json_accepted()) {
    Result<tokenSet> r = decode_token_json(c.in);
    ASSERT_TRUE(r.ok()) << c.in << ": " << r.message();
    EXPECT_EQ(r->AccessToken, c.access) << c.in;
    EXPECT_EQ(r->RefreshToken, c.refresh) << c.in;
  }
}

TEST(TokenJsonTest, RejectsEverythingElse) {
  for (const auto& [in, want] : test_cases::token_json_rejected()) {
    Result<tokenSet> r = decode_token_json(in);
    ASSERT_FALSE(r.ok()) << in;
    // The table holds only the start of each message, so the comparison is cut to that length and
    // the parser's own detail may vary.
    EXPECT_EQ(r.message().substr(0, want.size()), want) << in << " -> " << r.message();
  }
}

TEST(TokenJsonTest, SyntaxErrorsDoNotEchoTheContent) {
  Result<tokenSet> r = decode_token_json(R"({"AccessToken":"eyJsecretpart)");
  ASSERT_FALSE(r.ok());
  // Comparing the whole message, not a prefix, is what proves that no part of the token slips in.
  EXPECT_EQ(r.message(),
            "token cache: invalid JSON at end of input: syntax error while parsing value - "
            "invalid string: missing closing quote");
  r = decode_token_json("\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(),
            "token cache: invalid JSON at end of input: syntax error while parsing value - "
            "unexpected end of input; expected '[', '{', or a literal");
}

TEST(TokenJsonTest, EncodesCompactlyWithEscapes) {
  EXPECT_EQ(encode_token_json({}), R"({"AccessToken":"","RefreshToken":""})");
  tokenSet t{"a\"b\\c\b\f\n\r\t\x01\x1f\x7f<>&\xE2\x80\xA8\xE2\x80\xA9\xFF\xC3\xA9\xF0\x9F\x98\x80",
             "r.t"};
  EXPECT_EQ(encode_token_json(t),
            "{\"AccessToken\":\"a\\\"b\\\\c\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\\u003c\\u003e\\u0026"
            "\\u2028\\u2029\\ufffd\xC3\xA9\xF0\x9F\x98\x80\",\"RefreshToken\":\"r.t\"}");
}

TEST(TokenJsonTest, EncodedPairDecodesBack) {
  // Both values are valid UTF-8; an invalid byte would come back as U+FFFD and not compare equal.
  tokenSet t{"eyJhbGciOiJIUzI1NiJ9.e30.sig<&>", "line\nbreak \xE2\x80\xA8"};
  Result<tokenSet> r = decode_token_json(encode_token_json(t));
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r->AccessToken, t.AccessToken);
  EXPECT_EQ(r->RefreshToken, t.RefreshToken);
}

}  // namespace
