#pragma once
// The control character escaping rule's cases, kept once: control_escape_test
// checks the rule against them, and the fuzz seed writer (fuzz/write_seeds.cc)
// starts the escaping stream's fuzzing from the texts.

#include <string>
#include <vector>

namespace test_cases {

// A text and the text escaped.
struct ControlEscapeCase {
  std::string in;
  std::string out;
};

inline std::vector<ControlEscapeCase> control_escape_cases() {
  return {
      // Normal data stays byte for byte.
      {"", ""},
      {"tarvo\ttrial\n", "tarvo\ttrial\n"},
      {"back\\slash \"quoted\"", "back\\slash \"quoted\""},
      {"caf\xC3\xA9 \xE4\xB8\xAD \xC2\xA0nbsp \xC2\xBF",
       "caf\xC3\xA9 \xE4\xB8\xAD \xC2\xA0nbsp \xC2\xBF"},
      // C0 controls but tab and newline, and DEL.
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"\x1b[2J", "\\x1b[2J"},
      {"a\rb\bc", "a\\x0db\\x08c"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1f\x7f", "\\x1f\\x7f"},
      // C1 controls as \u00XX, the one before and after them kept.
      {"x\xC2\x9B"
       "31m",
       "x\\u009b31m"},
      {"\xC2\x80\xC2\x9F", "\\u0080\\u009f"},
      {"\xC2\x85", "\\u0085"},
      // Other invalid UTF-8 is not a control: kept as it is.
      {"\xC2", "\xC2"},
      {"\xFF\xA0\xE4\xB8", "\xFF\xA0\xE4\xB8"},
      {"\xC2\xC2\x9B", "\xC2\\u009b"},
      // A byte 80..9F outside any character is an 8-bit C1 control; inside
      // a well-formed character it is just one of its bytes.
      {"\x9B"
       "2J",
       "\\x9b2J"},
      {"\x9B\xC2", "\\x9b\xC2"},
      {"\xE4\x9B", "\xE4\\x9b"},
      {"\xE0\x80\x80", "\xE0\\x80\\x80"},  // overlong: no character
      {"\xED\xA0\x9B", "\xED\xA0\\x9b"},   // surrogate: no character
      {"\xE6\x97\x9B \xF0\x9F\x98\x80", "\xE6\x97\x9B \xF0\x9F\x98\x80"},
  };
}

}  // namespace test_cases
