#include "cli/flag_parse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
  for (const char* bad : {"", "yes", "tRUE", "2", " true"}) {
    Result<bool> r = parse_bool(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ("parsing \"" + std::string(bad) + "\": invalid syntax", r.message());
  }
}

TEST(ParseFlags, Forms) {
  const struct {
    Args args;
    std::string key;
    std::int32_t page;
    bool verbose;
    bool help;
    Args positional;
  } cases[] = {
      {{}, "dflt", 1, false, false, {}},
      {{"--key", "abc"}, "abc", 1, false, false, {}},
      {{"--key=abc"}, "abc", 1, false, false, {}},
      {{"--key="}, "", 1, false, false, {}},
      {{"--key=-x"}, "-x", 1, false, false, {}},
      {{"--key", "--page"}, "--page", 1, false, false, {}},
      {{"--key=a=b"}, "a=b", 1, false, false, {}},
      {{"--page", "-3", "--page=0x10"}, "dflt", 16, false, false, {}},
      {{"--verbose", "word"}, "dflt", 1, true, false, {"word"}},
      {{"--verbose=false"}, "dflt", 1, false, false, {}},
      {{"-h"}, "dflt", 1, false, true, {}},
      {{"--help=false"}, "dflt", 1, false, false, {}},
      {{"-h=false"}, "dflt", 1, false, false, {}},
      {{"-kabc"}, "abc", 1, false, false, {}},
      {{"-hk", "abc"}, "abc", 1, false, true, {}},
      {{"-k=abc"}, "abc", 1, false, false, {}},
      {{"a", "-", "", "b"}, "dflt", 1, false, false, {"a", "-", "", "b"}},
      {{"x", "--", "--page", "-h"}, "dflt", 1, false, false, {"x", "--page", "-h"}},
  };
  for (const auto& c : cases) {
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
  const struct {
    Args args;
    std::string message;
  } cases[] = {
      {{"--nope"}, "unknown flag: --nope"},
      {{"--Key=abc"}, "unknown flag: --Key"},
      {{"-x"}, R"(unknown shorthand flag: "x" in -x)"},
      {{"-hx"}, R"(unknown shorthand flag: "x" in -hx)"},
      // A letter outside ASCII is named whole; a stray byte alone.
      {{"-\xc3\xa9x"}, "unknown shorthand flag: \"\xc3\xa9\" in -\xc3\xa9x"},
      {{"-h\xe6\x97\xa5"}, "unknown shorthand flag: \"\xe6\x97\xa5\" in -h\xe6\x97\xa5"},
      {{"-\xc3x"}, "unknown shorthand flag: \"\xc3\" in -\xc3x"},
      {{"--key"}, "flag needs an argument: --key"},
      {{"--page"}, "flag needs an argument: --page"},
      {{"-k"}, R"(flag needs an argument: "k" in -k)"},
      {{"-hk"}, R"(flag needs an argument: "k" in -hk)"},
      {{"--page", "abc"},
       R"(invalid argument "abc" for "--page" flag: parsing "abc": invalid syntax)"},
      {{"--page=2147483648"},
       R"(invalid argument "2147483648" for "--page" flag: parsing "2147483648": value out of range)"},
      {{"--size=-1"}, R"(invalid argument "-1" for "--size" flag: parsing "-1": invalid syntax)"},
      {{"--page="}, R"(invalid argument "" for "--page" flag: parsing "": invalid syntax)"},
      {{"--page=a\"b"},
       R"(invalid argument "a\"b" for "--page" flag: parsing "a\"b": invalid syntax)"},
      {{"--verbose=maybe"},
       R"(invalid argument "maybe" for "--verbose" flag: parsing "maybe": invalid syntax)"},
      {{"-h=maybe"},
       R"(invalid argument "maybe" for "--help" flag: parsing "maybe": invalid syntax)"},
      {{"---key"}, "bad flag syntax: ---key"},
      {{"--=abc"}, "bad flag syntax: --=abc"},
  };
  for (const auto& c : cases) {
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
