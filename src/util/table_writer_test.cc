#include "util/table_writer.h"

#include <gtest/gtest.h>

namespace {

std::string render(std::string_view text) {
  TableWriter t;
  t.add(text);
  std::string out;
  t.render_into(out);
  return out;
}

TEST(TableWriter, Aligns) {
  struct Case {
    const char* name;
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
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
      {"a newline inside a value adds a row", "k\tval\nue\tx\n",
       "k   val\nue  x\n"},
      {"rows of different lengths share columns", "aaaa\tb\nc\nd\te\tf\n",
       "aaaa  b\nc\nd     e  f\n"},
      {"text after the last newline", "ab\tc\nd\te", "ab  c\nd   e"},
      {"no newline at all", "no tabs here", "no tabs here"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.in), c.want) << c.name;
}

TEST(TableWriter, RowsMaySpanSeveralAdds) {
  TableWriter t;
  t.add("Name\tRole");
  t.add("\n");
  t.add("alice");
  t.add("\tadmin\n");
  std::string out = "Total: 1\n";
  t.render_into(out);
  EXPECT_EQ(out, "Total: 1\nName   Role\nalice  admin\n");
}

TEST(TableWriter, FlushWritesAndEmpties) {
  StringOutput sink;
  TableWriter t(sink);
  t.add("a\tb\n");
  t.flush();
  EXPECT_EQ(sink.data, "a  b\n");
  t.add("ccc\td\n");
  t.flush();
  EXPECT_EQ(sink.data, "a  b\nccc  d\n");
}

TEST(TableWriter, DisplayWidth) {
  struct Case {
    std::string_view in;
    size_t want;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xc3\xa9", 1},
      {"\xf0\x9f\x98\x80", 1},        // four-byte sequence
      {"\x80\x80", 2},                // stray continuation bytes
      {"\xe6\x97", 2},                // truncated sequence
      {"\xc0\xaf", 2},                // overlong form
      {"\xe0\x80\x80", 3},            // overlong three-byte form
      {"\xed\xa0\x80", 3},            // surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(display_width(c.in), c.want) << c.in;
}

}  // namespace
