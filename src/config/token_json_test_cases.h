#pragma once
// The token cache decoder's cases, kept once: token_json_test checks the
// decoder against them, and the fuzz seed writer (fuzz/write_seeds.cc) starts
// the decoder's fuzzing from their inputs.

#include <string>
#include <utility>
#include <vector>

namespace test_cases {

// Content that decodes, and the pair it gives.
struct TokenJsonAccepted {
  std::string in;
  std::string access;
  std::string refresh;
};

inline std::vector<TokenJsonAccepted> token_json_accepted() {
  const std::string kFFFD = "\xEF\xBF\xBD";
  return {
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
}

// Content that is refused, and the start of the message.
inline std::vector<std::pair<std::string, std::string>> token_json_rejected() {
  return {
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
}

}  // namespace test_cases
