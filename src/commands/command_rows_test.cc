/*
 * Checks parents_come_first with small tables, each a list of rows and the verdict expected for
 * it. The rejected tables cover a missing, late or leaf parent, and paths that match a group's
 * path only in part.
 */
#include "commands/command_rows.h"

#include <gtest/gtest.h>

#include <vector>

namespace command_rows {
namespace {

// Gives leaf rows a non-null adder; the check reads only the rows' words, so it is not called.
void add_nothing(cli::Command&, CommandContext&) {}

TEST(CommandRows, ARowsParentIsTheRootOrAnEarlierGroup) {
  struct Case {
    const char* name;
    std::vector<Registration> rows;
    bool ok;
  };
  // The last three cases aim at adds_path: "a bc" has four characters where the group's path "a b"
  // has three, so the length comparison refuses it.
  const Case cases[] = {
      {"groups and leaves in order",
       {group("", "a", "A"), group("a", "b", "B"), leaf("a b", add_nothing), leaf("a", add_nothing),
        leaf("", add_nothing)},
       true},
      {"a parent no row adds", {group("", "a", "A"), leaf("a c", add_nothing)}, false},
      {"a parent added after its child", {leaf("a", add_nothing), group("", "a", "A")}, false},
      {"a leaf is no group", {leaf("", add_nothing), leaf("a", add_nothing)}, false},
      {"a path that only begins with a group's",
       {group("", "a", "A"), group("a", "b", "B"), leaf("a bc", add_nothing)},
       false},
      {"a path that only ends with a group's",
       {group("", "a", "A"), group("a", "b", "B"), leaf("xa b", add_nothing)},
       false},
      {"a group's name alone below another",
       {group("", "a", "A"), group("a", "b", "B"), leaf("b", add_nothing)},
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parents_come_first(c.rows), c.ok) << c.name;
  }
}

}  // namespace
}  // namespace command_rows
