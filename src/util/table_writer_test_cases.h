#pragma once
// The table writer's cases, kept once: table_writer_test checks the tables
// against them, and the fuzz seed writer (fuzz/write_seeds.cc) starts the
// table writer's fuzzing from the texts.

#include <cstddef>
#include <string_view>
#include <vector>

namespace test_cases {

// Text added to a table, and the table rendered.
struct TableCase {
  const char* name;
  std::string_view in;
  std::string_view want;
};

inline std::vector<TableCase> table_align_cases() {
  return {
      {"empty", "", ""},
      {"header only", "LicenseKey\tApp\tType\tStatus\tCreator\tExpiration\n",
       "LicenseKey  App  Type  Status  Creator  Expiration\n"},
      {"later row widens the column", "a\tb\tc\nlonger\tx\ty\n",
       "a       b  c\n"
       "longer  x  y\n"},
      {"last cell is not padded", "k\tshort\nk\ta much longer last cell\n",
       "k  short\nk  a much longer last cell\n"},
      {"code points, not bytes", "\xc3\xa9\tx\n\xe6\x97\xa5\xe6\x9c\xac\ty\nab\tz\n",
       "\xc3\xa9   x\n\xe6\x97\xa5\xe6\x9c\xac  y\nab  z\n"},
      {"invalid bytes count one each", "\xff\xfe\tx\n\xc3\ty\n\xe6\x97\tz\n",
       "\xff\xfe  x\n\xc3   y\n\xe6\x97  z\n"},
      {"empty cells", "\t\tc\nab\t\t\n", "      c\nab    \n"},
      {"a tab inside a value adds a cell", "k\ta\tb\tend\nkey\tvalue\n",
       "k    a  b  end\nkey  value\n"},
      {"a newline inside a value adds a row", "k\tval\nue\tx\n", "k   val\nue  x\n"},
      {"rows of different lengths share columns", "aaaa\tb\nc\nd\te\tf\n",
       "aaaa  b\nc\nd     e  f\n"},
      {"text after the last newline", "ab\tc\nd\te", "ab  c\nd   e"},
      {"no newline at all", "no tabs here", "no tabs here"},
  };
}

// Values from outside, the even ones followed by a tab and the odd ones by a
// newline, and the table rendered.
struct TableValuesCase {
  const char* name;
  std::vector<std::string_view> values;
  std::string_view want;
};

inline std::vector<TableValuesCase> table_value_cases() {
  return {
      {"a C0 control", {"k\x1b[2J", "v", "abc", "w"}, "k\\x1b[2J  v\nabc       w\n"},
      {"DEL", {"\x7f", "v", "abcde", "w"}, "\\x7f   v\nabcde  w\n"},
      {"a C1 control against a two-byte letter",
       {"\xc2\x9b"
        "1m",
        "v", "\xc3\xa9", "w"},
       "\\u009b1m  v\n\xc3\xa9         w\n"},
      {"a byte of no character is kept", {"\xff", "v", "\xc2", "w"}, "\xff  v\n\xc2  w\n"},
      {"a lone C1 control's byte",
       {"\x9b"
        "1m",
        "v", "ab", "w"},
       "\\x9b1m  v\nab      w\n"},
      {"a tab inside a value still splits its cell", {"a\tb", "c", "dd", "e"}, "a   b  c\ndd  e\n"},
      {"an escape in the last cell", {"k", "\x07", "key", "x"}, "k    \\x07\nkey  x\n"},
  };
}

// A text and how many columns it takes.
struct DisplayWidthCase {
  std::string_view in;
  std::size_t want;
};

inline std::vector<DisplayWidthCase> display_width_cases() {
  return {
      {"", 0},
      {"abc", 3},
      {"\xc3\xa9", 1},
      {"\xf0\x9f\x98\x80", 1},  // four-byte sequence
      {"\x80\x80", 2},          // stray continuation bytes
      {"\xe6\x97", 2},          // truncated sequence
      {"\xc0\xaf", 2},          // overlong form
      {"\xe0\x80\x80", 3},      // overlong three-byte form
      {"\xed\xa0\x80", 3},      // surrogate
  };
}

}  // namespace test_cases
