#pragma once
// A column aligner for tab-separated rows.
//
// Text is added as rows of cells, each cell ended by '\t' and each row by
// '\n', and is held until the table is rendered: every cell ended by a tab is
// then padded with blanks to the width of the widest tab-ended cell of its
// column plus two; the text after a row's last tab is written as it is.
// Widths count UTF-8 code points. Cells are never escaped, so a tab or a
// newline inside a value splits its cell or its row.

#include <cstddef>
#include <string>
#include <string_view>

#include "util/io.h"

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
