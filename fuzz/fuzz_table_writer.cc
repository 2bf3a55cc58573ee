// Every cell of the list tables comes from the service: aligning them must
// never crash and must give what the alignment rule gives, row for row.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "util/control_escape.h"
#include "util/io.h"
#include "util/table_writer.h"

namespace {

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t k = s.find(sep);
    parts.push_back(s.substr(0, k));
    if (k == std::string_view::npos) return parts;
    s.remove_prefix(k + 1);
  }
}

// The table as the rule says, done the plain way: every tab-ended cell is
// padded to the width of its column's widest tab-ended cell plus two.
std::string reference(std::string_view input) {
  std::vector<std::vector<std::string_view>> rows;
  for (std::string_view row : split(input, '\n')) rows.push_back(split(row, '\t'));
  std::vector<size_t> widths;
  for (const auto& cells : rows) {
    for (size_t c = 0; c + 1 < cells.size(); ++c) {
      if (widths.size() <= c) widths.push_back(0);
      widths[c] = std::max(widths[c], display_width(cells[c]));
    }
  }
  std::string out;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out += '\n';
    const auto& cells = rows[r];
    for (size_t c = 0; c < cells.size(); ++c) {
      out += cells[c];
      if (c + 1 < cells.size()) out.append(widths[c] + 2 - display_width(cells[c]), ' ');
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz_text(data, size);

  // Fed in two pieces: rows and cells may span calls.
  StringOutput out;
  TableWriter table(out);
  table.add(input.substr(0, size / 3));
  table.add(input.substr(size / 3));
  table.flush();
  const std::string& rendered = out.data;

  FUZZ_CHECK(std::count(rendered.begin(), rendered.end(), '\n') ==
                 std::count(input.begin(), input.end(), '\n'),
             "row count changed");
  FUZZ_CHECK(rendered == reference(input), "differs from the plain alignment");

  // The same text as one value from outside: shown escaped, aligned by the
  // same rule, and exactly as long as measured.
  TableMeasure measure;
  measure.add_value(input);
  std::string shown;
  TablePrinter printer(measure, shown);
  printer.add_value(input);
  FUZZ_CHECK(shown == reference(escaped(input)), "a value differs from its escaped alignment");
  FUZZ_CHECK(shown.size() == measure.rendered_size(), "measured and printed sizes differ");

  // A flushed table is empty.
  table.flush();
  FUZZ_CHECK(out.data.size() == rendered.size(), "flush did not empty the table");

  // Widths count code points: never more than bytes, never fewer than
  // lead bytes.
  size_t w = display_width(input);
  size_t leads = 0;
  for (unsigned char c : input) leads += (c & 0xC0) != 0x80;
  FUZZ_CHECK(w <= size && w >= leads, "display width out of bounds");
  return 0;
}
