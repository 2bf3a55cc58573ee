#include "cli/edit_distance.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(EditDistance, CountsInsertionsDeletionsAndSubstitutions) {
  const struct {
    const char* a;
    const char* b;
    size_t want;
  } cases[] = {
      {"", "", 0},
      {"abc", "", 3},
      {"", "abc", 3},
      {"license", "license", 0},
      {"licens", "license", 1},
      {"lisence", "license", 2},
      {"kitten", "sitting", 3},
      {"flaw", "lawn", 2},
      {"A", "a", 1},
      // Characters, not bytes: two accented letters are two edits.
      {"l\xc3\xad"
       "c\xc3\xa9nse",
       "license", 2},
      {"\xe6\x97\xa5", "x", 1},
      {"\xff", "x", 1},  // a stray byte is one character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, edit_distance(c.a, c.b)) << c.a << " / " << c.b;
    EXPECT_EQ(c.want, edit_distance(c.b, c.a)) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace cli
