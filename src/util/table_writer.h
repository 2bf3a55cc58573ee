#pragma once
// The column aligner for tab-separated rows.
//
// Text comes as rows of cells, each cell ended by '\t' and each row by '\n':
// every cell ended by a tab is padded with blanks to the width of the widest
// tab-ended cell of its column plus two; the text after a row's last tab is
// written as it is. Widths count UTF-8 code points as shown. Text the
// program did not write itself is added as a value and shown with its
// control characters escaped (util/control_escape.h); a tab or a newline
// inside a value still splits its cell or its row.
//
// A table is aligned in two passes over the same text: TableMeasure finds
// the column widths, then TablePrinter writes the text with them, so that a
// caller that can produce its rows twice never holds the whole table.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/io.h"

// First pass: the widths of the columns and the size of the result.
class TableMeasure {
 public:
  // Text the program wrote itself, shown as it is.
  void add(std::string_view text) { scan(text, false); }
  // A value from outside, shown escaped.
  void add_value(std::string_view value) { scan(value, true); }

  // The size in bytes of the aligned table.
  std::size_t rendered_size() const;

 private:
  friend class TablePrinter;
  struct Column {
    std::size_t width = 0;  // widest tab-ended cell
    std::size_t cells = 0;  // how many tab-ended cells
    std::size_t total = 0;  // sum of their widths
  };
  void scan(std::string_view text, bool escape);

  std::vector<Column> cols_;
  std::size_t col_ = 0;    // column of the cell being added
  std::size_t width_ = 0;  // its width so far
  std::size_t bytes_ = 0;  // bytes shown, tabs not counted
  std::size_t tabs_ = 0;
};

// Second pass: the same text, given in the same way, appended aligned to
// `out`. The caller may take text out of `out` between additions.
class TablePrinter {
 public:
  TablePrinter(const TableMeasure& measure, std::string& out) : measure_(measure), out_(out) {}

  void add(std::string_view text) { print(text, false); }
  void add_value(std::string_view value) { print(value, true); }

 private:
  void print(std::string_view text, bool escape);

  const TableMeasure& measure_;
  std::string& out_;
  std::size_t col_ = 0;
  std::size_t width_ = 0;
};

// A table held as text until it is rendered, for tables small enough to keep.
class TableWriter {
 public:
  TableWriter() = default;
  // `out` receives the aligned table on flush().
  explicit TableWriter(Output& out) : out_(&out) {}

  // Appends raw text; rows and cells may span several calls.
  void add(std::string_view text) { text_.append(text); }

  // Appends the aligned table to `out`.
  void render_into(std::string& out) const;

  // Writes the aligned table to the output given at construction (if any)
  // and empties the table.
  void flush();

 private:
  Output* out_ = nullptr;
  std::string text_;
};

// The display width of `text`: its count of UTF-8 code points, where every
// byte that does not belong to a well-formed sequence counts as one.
std::size_t display_width(std::string_view text);
