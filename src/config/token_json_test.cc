#include "config/token_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(TokenJsonTest, DecodesAcceptedForms) {
  struct Case {
    std::string in;
    std::string access;
    std::string refresh;
  };
  const Case cases[] = {
      {"null", "", ""},
      {" \t\r\nnull\n", "", ""},
      {"{}", "", ""},
      {R"({"AccessToken":"a","RefreshToken":"r"})", "a", "r"},
      {R"( {"accesstoken":"a", "REFRESHTOKEN":"r"} )", "a", "r"},
      {R"({"AccessToken":"a","accessToken":"b"})", "b", ""},
      {R"({"accesstoken":"a","AccessToken":"b"})", "b", ""},
      {R"({"AccessToken":"a","AccessToken":null,"RefreshToken":null})", "a", ""},
      {R"({"Other":{"AccessToken":5},"List":[1,{}],"AccessToken":"a","Access_Token":7})", "a", ""},
      {R"({"AccessToken":"x\"y\\z\u00e9\n"})", "x\"y\\z\xC3\xA9\n", ""},
      // Invalid UTF-8 inside strings: one replacement per bad byte.
      {"{\"AccessToken\":\"a\xFF"
       "b\"}",
       "a" + kFFFD + "b", ""},
      {"{\"AccessToken\":\"\xED\xA0\x80\"}", kFFFD + kFFFD + kFFFD, ""},
      {"{\"AccessToken\":\"\xC3\"}", kFFFD, ""},
      {"{\"AccessToken\":\"\xF0\x9F\x98\x80\"}", "\xF0\x9F\x98\x80", ""},
      {"{\"Access\xFFToken\":\"a\"}", "", ""},
      // Lone surrogate escapes.
      {R"({"AccessToken":"\ud800x"})", kFFFD + "x", ""},
      {R"({"AccessToken":"\udc00\ud83d\ude00"})", kFFFD + "\xF0\x9F\x98\x80", ""},
      {R"({"AccessToken":"\ud800\ud800\udc00"})", kFFFD + "\xF0\x90\x80\x80", ""},
      {R"({"AccessToken":"\uD800\\uDC00"})", kFFFD + "\\uDC00", ""},
      // Members with other names are ignored whatever their number.
      {R"({"AccessToken":"a","x":1e999})", "a", ""},
      {R"({"x":[-1e999,{"y":1E+99999}],"z":123456789012345678901234567890,"AccessToken":"a"})", "a",
       ""},
      // Nesting deeper than any stack would allow, in a member nobody reads.
      {"{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"AccessToken\":\"a\"}",
       "a", ""},
  };
  for (const Case& c : cases) {
    Result<tokenSet> r = decode_token_json(c.in);
    ASSERT_TRUE(r.ok()) << c.in << ": " << r.message();
    EXPECT_EQ(r->AccessToken, c.access) << c.in;
    EXPECT_EQ(r->RefreshToken, c.refresh) << c.in;
  }
}

TEST(TokenJsonTest, RejectsEverythingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "token cache: invalid JSON at end of input: "},
      {"\n", "token cache: invalid JSON at end of input: "},
      {R"({"AccessToken":"a")", "token cache: invalid JSON at end of input: "},
      {R"({"AccessToken":"a"} x)", "token cache: invalid JSON at byte 21: "},
      {"{} {}", "token cache: invalid JSON at byte 4: "},
      {"nul", "token cache: invalid JSON"},
      {"\xFF{}", "token cache: invalid JSON at byte 1: "},
      {"{}\xFF", "token cache: invalid JSON at byte 3: "},
      {"\xEF\xBB\xBF{}", "token cache: invalid JSON at byte 1: "},
      // A NUL byte is no end of the content.
      {std::string("{\"AccessToken\":\"a\"}\0garbage", 27),
       "token cache: invalid JSON at byte 20: "},
      {std::string("{\"AccessToken\":\"a\"}\0", 20), "token cache: invalid JSON at byte 20: "},
      {std::string("\0{}", 3), "token cache: invalid JSON at byte 1: "},
      {std::string("{\"AccessToken\":\0\"a\"}\0", 21), "token cache: invalid JSON at byte 16: "},
      {R"({"AccessToken":"a","x":1e})", "token cache: invalid JSON at byte 26: "},
      {R"({"AccessToken":"a","x":01})", "token cache: invalid JSON at byte 25: "},
      {R"({"AccessToken":"a","x":[1,]})", "token cache: invalid JSON at byte 27: "},
      {"[" + std::string(100000, '['), "token cache: invalid JSON at end of input: "},
      {"{\"AccessToken\":\"a\x01\"}", "token cache: invalid JSON at byte 18: "},
      {R"({"AccessToken":"\x"})", "token cache: invalid JSON"},
      {"{'AccessToken':'a'}", "token cache: invalid JSON at byte 2: "},
      // Positions count the original bytes, not the replacements.
      {"{\"AccessToken\":\"\xFF\xFF\"} x", "token cache: invalid JSON at byte 22: "},
      // A syntax error outranks a wrong type met before it.
      {R"({"AccessToken":1} x)", "token cache: invalid JSON at byte 19: "},
      {R"("abc")", "token cache: the content is a string, not a JSON object"},
      {"[1]", "token cache: the content is an array, not a JSON object"},
      {"true", "token cache: the content is a boolean, not a JSON object"},
      {R"({"AccessToken":1})", "token cache: AccessToken is a number, not a string"},
      {R"({"refreshtoken":false})", "token cache: RefreshToken is a boolean, not a string"},
      {R"({"RefreshToken":{}})", "token cache: RefreshToken is an object, not a string"},
      {R"({"AccessToken":["a"]})", "token cache: AccessToken is an array, not a string"},
  };
  for (const auto& [in, want] : cases) {
    Result<tokenSet> r = decode_token_json(in);
    ASSERT_FALSE(r.ok()) << in;
    EXPECT_EQ(r.message().substr(0, want.size()), want) << in << " -> " << r.message();
  }
}

TEST(TokenJsonTest, SyntaxErrorsDoNotEchoTheContent) {
  Result<tokenSet> r = decode_token_json(R"({"AccessToken":"eyJsecretpart)");
  ASSERT_FALSE(r.ok());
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
  tokenSet t{"eyJhbGciOiJIUzI1NiJ9.e30.sig<&>", "line\nbreak \xE2\x80\xA8"};
  Result<tokenSet> r = decode_token_json(encode_token_json(t));
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r->AccessToken, t.AccessToken);
  EXPECT_EQ(r->RefreshToken, t.RefreshToken);
}

}  // namespace
