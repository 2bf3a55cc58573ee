#include "util/table_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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
      {"a newline inside a value adds a row", "k\tval\nue\tx\n", "k   val\nue  x\n"},
      {"rows of different lengths share columns", "aaaa\tb\nc\nd\te\tf\n",
       "aaaa  b\nc\nd     e  f\n"},
      {"text after the last newline", "ab\tc\nd\te", "ab  c\nd   e"},
      {"no newline at all", "no tabs here", "no tabs here"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.in), c.want) << c.name;
}

// Values from outside are shown escaped, and their columns are as wide as
// the escaped text; the program's own text is never escaped.
TEST(TableWriter, ValuesAreShownEscapedAndMeasuredAsShown) {
  struct Case {
    const char* name;
    std::vector<std::string_view> values;  // each followed by a tab, the last by a newline
    std::string_view want;
  };
  const Case cases[] = {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto feed = [&](auto& table) {
      for (std::size_t i = 0; i < c.values.size(); ++i) {
        table.add_value(c.values[i]);
        table.add(i % 2 == 0 ? "\t" : "\n");
      }
    };
    TableMeasure measure;
    feed(measure);
    std::string out;
    TablePrinter printer(measure, out);
    feed(printer);
    EXPECT_EQ(out, c.want);
    EXPECT_EQ(measure.rendered_size(), out.size());
  }
}

TEST(TableWriter, TheProgramsOwnTextIsNotEscaped) {
  TableMeasure measure;
  measure.add("\x1b\tx\nab\ty\n");
  std::string out;
  TablePrinter printer(measure, out);
  printer.add("\x1b\tx\nab\ty\n");
  EXPECT_EQ(out, "\x1b   x\nab  y\n");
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
      {"\xf0\x9f\x98\x80", 1},  // four-byte sequence
      {"\x80\x80", 2},          // stray continuation bytes
      {"\xe6\x97", 2},          // truncated sequence
      {"\xc0\xaf", 2},          // overlong form
      {"\xe0\x80\x80", 3},      // overlong three-byte form
      {"\xed\xa0\x80", 3},      // surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(display_width(c.in), c.want) << c.in;
}

}  // namespace
