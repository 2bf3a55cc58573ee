/*
 * Checks the aligner by comparing whole rendered strings, partly against the shared case tables.
 * Some tests go through TableWriter, which runs both passes itself. Others drive TableMeasure and
 * TablePrinter by hand: measuring has to finish first, and the printer has to get the same text,
 * because it pads with the measured widths.
 */
#include "util/table_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "util/table_writer_test_cases.h"

namespace {

std::string render(std::string_view text) {
  TableWriter t;
  t.add(text);
  std::string out;
  t.render_into(out);
  return out;
}

TEST(TableWriter, Aligns) {
  for (const auto& c : test_cases::table_align_cases()) {
    EXPECT_EQ(render(c.in), c.want) << c.name;
  }
}

// Values from outside are shown escaped, and their columns are as wide as
// the escaped text; the program's own text is never escaped.
TEST(TableWriter, ValuesAreShownEscapedAndMeasuredAsShown) {
  for (const auto& c : test_cases::table_value_cases()) {
    SCOPED_TRACE(c.name);
    // Generic, so that both passes get exactly the same calls.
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
  // The raw escape byte counts as one column, so beside the two-wide "ab" it gets 2 + 2 - 1 = 3
  // blanks.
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
  // Text already in the string has to stay, as render_into appends.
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
  // Had flush kept the first row, it would come out again here.
  t.add("ccc\td\n");
  t.flush();
  EXPECT_EQ(sink.data, "a  b\nccc  d\n");
}

TEST(TableWriter, DisplayWidth) {
  for (const auto& c : test_cases::display_width_cases()) {
    EXPECT_EQ(display_width(c.in), c.want) << c.in;
  }
}

}  // namespace
