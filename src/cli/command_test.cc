/*
 * Checks paths, default texts and the help flag on small commands built in place, without parsing
 * any arguments.
 */
#include "cli/command.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(Command, PathJoinsNamesFromTheRoot) {
  Command root;
  root.name = "permitctl";
  // add returns the new child, so each chained call goes one level deeper and get ends up three
  // levels below root.
  Command& get = root.add("license", "").add("config", "").add("get", "Get default configuration");
  EXPECT_EQ("permitctl license config get", get.path());
  EXPECT_EQ("permitctl", root.path());
  EXPECT_EQ("Get default configuration", get.short_text);
  EXPECT_EQ(&root, root.children[0]->parent);
}

TEST(Command, DefaultTextIsTheTargetAtDefinitionTime) {
  Command cmd;
  std::string s = "active";
  std::string empty;
  std::int32_t neg = -5;
  // 2^64 - 1, the largest value of the type, which would come out wrong if it were rendered
  // through a signed or narrower one.
  std::uint64_t big = 18446744073709551615u;
  bool on = true;
  bool off = false;
  EXPECT_EQ("active", string_flag(cmd, "s", &s, "").default_text);
  EXPECT_EQ("", string_flag(cmd, "e", &empty, "").default_text);
  EXPECT_EQ("-5", int32_flag(cmd, "n", &neg, "").default_text);
  EXPECT_EQ("18446744073709551615", uint64_flag(cmd, "u", &big, "").default_text);
  EXPECT_EQ("true", bool_flag(cmd, "on", &on, "").default_text);
  EXPECT_EQ("false", bool_flag(cmd, "off", &off, "").default_text);
  // The default text is a copy taken at definition, so a later write to the target must not show
  // in it.
  s = "changed later";
  EXPECT_EQ("active", cmd.find_flag("s")->default_text);
  EXPECT_EQ(nullptr, cmd.find_flag("missing"));
}

TEST(Command, HelpFlagIsAddedOnce) {
  Command cmd;
  cmd.name = "delete";
  help_flag(cmd);
  // The second call has to find the first flag by name rather than append another.
  Flag& again = help_flag(cmd);
  ASSERT_EQ(1u, cmd.flags.size());
  EXPECT_EQ('h', again.shorthand);
  EXPECT_EQ(FlagKind::Bool, again.kind);
  EXPECT_EQ("help for delete", again.usage);
}

}  // namespace
}  // namespace cli
