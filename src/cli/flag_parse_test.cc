/*
 * Checks the flag parser from raw arguments down to stored values and error messages. The two
 * table tests take their cases from a shared header and run each on its own FlagFixture, whose
 * flags write into the fixture's fields, so results are read straight from those. The last test
 * follows the changed marks through a parse and a reset.
 */
#include "cli/flag_parse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/flag_parse_test_cases.h"

namespace cli {
namespace {

// A command with one flag of each kind, its -h/--help, and a one-letter
// form for the string flag so that letters taking a value are covered too.
struct FlagFixture {
  Command cmd;
  std::string key = "dflt";
  std::int32_t page = 1;
  std::uint64_t size = 10;
  bool verbose = false;

  // Field initialisers run before this body, so registration sees "dflt", 1 and 10 as the
  // defaults. The flags keep the addresses of these fields, so the fixture has to stay in place
  // while cmd is in use.
  FlagFixture() {
    cmd.name = "list";
    string_flag(cmd, "key", &key, "License key").shorthand = 'k';
    int32_flag(cmd, "page", &page, "Page number");
    uint64_flag(cmd, "size", &size, "Page size");
    bool_flag(cmd, "verbose", &verbose, "Verbose output");
    help_flag(cmd);
  }
};

TEST(ParseBool, AcceptedSpellings) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    Result<bool> r = parse_bool(t);
    ASSERT_TRUE(r.ok()) << t;
    EXPECT_TRUE(r.value()) << t;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    Result<bool> r = parse_bool(f);
    ASSERT_TRUE(r.ok()) << f;
    EXPECT_FALSE(r.value()) << f;
  }
  // Matching is exact: no trimming and no case folding, so " true" and "tRUE" fail.
  for (const char* bad : {"", "yes", "tRUE", "2", " true"}) {
    Result<bool> r = parse_bool(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ("parsing \"" + std::string(bad) + "\": invalid syntax", r.message());
  }
}

TEST(ParseFlags, Forms) {
  for (const auto& c : test_cases::flag_form_cases()) {
    // Built anew for each case, because parse_flags does not put back values left by an earlier
    // parse.
    FlagFixture f;
    Args positional;
    Status s = parse_flags(f.cmd, c.args, &positional);
    std::string label = ::testing::PrintToString(c.args);
    ASSERT_TRUE(s.ok()) << label << ": " << s.message();
    EXPECT_EQ(c.key, f.key) << label;
    EXPECT_EQ(c.page, f.page) << label;
    EXPECT_EQ(c.verbose, f.verbose) << label;
    EXPECT_EQ(c.help, f.cmd.help_requested) << label;
    EXPECT_EQ(c.positional, positional) << label;
  }
}

TEST(ParseFlags, Errors) {
  for (const auto& c : test_cases::flag_error_cases()) {
    FlagFixture f;
    Args positional;
    Status s = parse_flags(f.cmd, c.args, &positional);
    ASSERT_FALSE(s.ok()) << ::testing::PrintToString(c.args);
    EXPECT_EQ(c.message, s.message());
  }
}

TEST(ParseFlags, MarksGivenFlagsAndResetRestoresDefaults) {
  FlagFixture f;
  Args positional;
  // An empty value after = still counts as given, so key is marked although it holds no text.
  ASSERT_TRUE(parse_flags(f.cmd, {"--key=", "--size", "7", "--verbose"}, &positional).ok());
  EXPECT_TRUE(f.cmd.find_flag("key")->changed);
  EXPECT_FALSE(f.cmd.find_flag("page")->changed);

  reset_flags(f.cmd);
  EXPECT_EQ("dflt", f.key);
  EXPECT_EQ(10u, f.size);
  EXPECT_FALSE(f.verbose);
  for (const Flag& flag : f.cmd.flags) EXPECT_FALSE(flag.changed) << flag.name;
}

}  // namespace
}  // namespace cli
