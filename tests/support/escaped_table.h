#pragma once
// What a list command prints for rows of values, done the plain way: every
// value escaped whole, joined by tabs and aligned by the table writer.

#include <string>
#include <string_view>
#include <vector>

#include "util/control_escape.h"
#include "util/table_writer.h"

inline std::string escaped_table(std::string_view header,
                                 const std::vector<std::vector<std::string>>& rows) {
  TableWriter t;
  t.add(header);
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      t.add(escaped(row[i]));
      t.add(i + 1 < row.size() ? "\t" : "\n");
    }
  }
  std::string out;
  t.render_into(out);
  return out;
}
