#pragma once
// Levenshtein distance: the fewest single-character insertions, deletions
// and substitutions that turn one text into the other, counted in UTF-8
// characters (a stray byte counts as one). Characters are compared
// as they are; callers fold case first when case should not count.

#include <cstddef>
#include <string_view>

namespace cli {

size_t edit_distance(std::string_view a, std::string_view b);

}  // namespace cli
