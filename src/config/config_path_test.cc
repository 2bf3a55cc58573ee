/*
 * Checks the text rules for search directories with tables of input and expected output. The
 * environment is passed in as a lambda, so the results do not depend on the variables of the
 * process running the tests.
 */
#include "config/config_path.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(ConfigPathTest, ExpandEnv) {
  const std::map<std::string, std::string> vars = {{"HOME", "/home/op"}, {"A", "x"}, {"A_1", "y"}};
  EnvLookup env = [&](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  // "$A_1.d" shows that the longest run of name characters counts: A_1 is looked up, not A, and
  // the dot ends it. Malformed forms come back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"$HOME/conf", "/home/op/conf"},
      {"$HOME", "/home/op"},
      {"/a/${A}/b", "/a/x/b"},
      {"/a/$A_1.d", "/a/y.d"},
      {"/a/$UNSET/b", "/a//b"},
      {"/a/${UNSET}b", "/a/b"},
      {"/cost$", "/cost$"},
      {"/a/$-/b", "/a/$-/b"},
      {"/a/${}/b", "/a/${}/b"},
      {"/a/${A", "/a/${A"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(expand_env(in, env), want) << in;
}

TEST(ConfigPathTest, CleanAndAbsolute) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a//b/./c/", "/a/b/c"},
      {"/a/b/../../..", "/"},
      {"/../x", "/x"},
      {"a/../../b", "../b"},
      {"", "."},
      {"/", "/"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(clean_path(in), want) << in;

  // These inputs hold no dollar sign, so the lookup only has to exist.
  EnvLookup none = [](const std::string&) { return std::optional<std::string>(); };
  EXPECT_EQ(absolute_dir("./config", "/srv", none), "/srv/config");
  EXPECT_EQ(absolute_dir("../etc/./zel", "/srv/app", none), "/srv/etc/zel");
  EXPECT_EQ(absolute_dir("/etc/zel/controller/config/", "/srv", none),
            "/etc/zel/controller/config");
}

}  // namespace
