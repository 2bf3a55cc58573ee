#include "cli/edit_distance.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace cli {

size_t edit_distance(std::string_view a, std::string_view b) {
  // One row of the classic table at a time: row[j] is the distance between
  // the first i bytes of `a` and the first j bytes of `b`.
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      size_t substitute = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace cli
