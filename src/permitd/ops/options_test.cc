/*
 * Tests the command line from three sides: the values parse_options stores, the exact message each
 * bad command line gets, and whether the help text agrees with the option table. The last test
 * writes key files into a temporary directory and reads them back through read_key_file.
 */
#include "permitd/ops/options.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <fstream>

#include "permitd/ops/permitd_main.h"

namespace permitd {
namespace {

TEST(Options, DefaultsAndBothValueForms) {
  auto d = parse_options({});
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->listen, "127.0.0.1:20088");
  EXPECT_EQ(d->token_ttl_seconds, 3600);
  EXPECT_EQ(d->preload_licenses, 0u);

  // Both value forms are mixed, which also shows that taking the next argument as a value does not
  // upset the option after it.
  auto o = parse_options({"--listen", "0.0.0.0:0", "--token-ttl=60", "--key-file", "k",
                          "--preload-licenses=5", "--code-file", "c"});
  ASSERT_TRUE(o.ok()) << o.message();
  EXPECT_EQ(o->listen, "0.0.0.0:0");
  EXPECT_EQ(o->token_ttl_seconds, 60);
  EXPECT_EQ(o->key_file, "k");
  EXPECT_EQ(o->preload_licenses, 5u);
  EXPECT_EQ(o->code_file, "c");
  EXPECT_TRUE(parse_options({"--help"})->help);
  EXPECT_TRUE(parse_options({"-h"})->help);
  EXPECT_TRUE(parse_options({"--version"})->version);

  auto s = parse_options({"--state", "s.db", "--admin-name=root", "--admin-email", "r@x.org",
                          "--admin-password-file", "pw", "--test-clock-file", "clock"});
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(s->state_file, "s.db");
  EXPECT_EQ(s->admin_name, "root");
  EXPECT_EQ(s->admin_email, "r@x.org");
  EXPECT_EQ(s->admin_password_file, "pw");
  EXPECT_EQ(s->test_clock_file, "clock");
}

// The help is made from the table: every shown option is in it with its
// value name, the hidden ones are not, and each line stays within 80 columns.
TEST(Options, HelpComesFromTheTable) {
  const std::string help = usage_text();
  size_t hidden = 0;
  for (const OptionInfo& o : option_table()) {
    // The newline and two spaces tie the match to the start of a help line, so a mention inside
    // another option's text does not count.
    std::string head = "\n  " + std::string(o.name);
    if (!o.value_name.empty()) head += " " + std::string(o.value_name);
    if (o.hidden) {
      ++hidden;
      EXPECT_EQ(help.find(std::string(o.name)), std::string::npos) << o.name;
    } else {
      EXPECT_NE(help.find(head + " "), std::string::npos) << o.name;
    }
    // The table's every option parses by its long name.
    std::string long_name(o.name.substr(o.name.rfind(' ') + 1));
    // For "-h, --help" the text after the last space is "--help". A name without a space makes
    // rfind give npos, and npos + 1 wraps to 0, which takes the name whole.
    std::vector<std::string> args{long_name};
    if (!o.value_name.empty()) args.push_back("7");
    // These three are accepted only together, so trying one of them means passing all three.
    if (long_name.rfind("--admin-", 0) == 0)
      args = {"--admin-name", "n", "--admin-email", "e", "--admin-password-file", "f"};
    EXPECT_TRUE(parse_options(args).ok()) << long_name;
  }
  EXPECT_EQ(hidden, 1u);
  EXPECT_NE(help.find("\n  --state FILE               keep accounts"), std::string::npos) << help;
  // `end - at` is a line's length without its newline, hence 79 for a line under 80 columns.
  for (size_t at = 0, end; (end = help.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 79u) << help.substr(at, end - at);
}

TEST(Options, Errors) {
  struct Case {
    // "-5" counts as malformed, not as too small, because the value is read as an unsigned number;
    // "0" is read and then fails the lower bound.
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--port", "1"}, "unknown option --port"},
      {{"--listen"}, "option --listen needs a value"},
      {{"--listen="}, "option --listen needs an address"},
      {{"--token-ttl", "0"}, "--token-ttl must be at least 1 second"},
      {{"--token-ttl", "-5"}, "invalid value \"-5\" for --token-ttl"},
      {{"--token-ttl", "10s"}, "invalid value \"10s\" for --token-ttl"},
      {{"--preload-licenses", ""}, "invalid value \"\" for --preload-licenses"},
      {{"--state="}, "option --state needs a value"},
      {{"--version=1"}, "option --version takes no value"},
      {{"--admin-name", "root"},
       "--admin-name, --admin-email and --admin-password-file go together"},
      {{"--admin-name", "root", "--admin-email", "r@x.org"},
       "--admin-name, --admin-email and --admin-password-file go together"},
  };
  for (const auto& c : cases) {
    auto r = parse_options(c.args);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.message(), c.message);
  }
}

TEST(KeyFile, DropsOneLineEndAndNeedsThirtyTwoBytes) {
  TempDir tmp("permitd-key");
  ASSERT_FALSE(tmp.path().empty());
  const std::string dir = tmp.path() + "/";
  auto write = [&](const std::string& name, const std::string& text) {
    // Binary mode keeps "\r\n" as written, and the temporary stream closes at the end of the
    // statement, so the file is complete before it is read.
    std::ofstream(dir + name, std::ios::binary) << text;
    return dir + name;
  };
  const std::string key(32, 'z');
  auto ok = read_key_file(write("permitd_key_ok", key + "\r\n"));
  ASSERT_TRUE(ok.ok()) << ok.message();
  EXPECT_EQ(ok.value(), key);

  // The file has 32 bytes but its key only 31, so the length must be judged after trimming.
  auto short_key = read_key_file(write("permitd_key_short", std::string(31, 'z') + "\n"));
  ASSERT_FALSE(short_key.ok());
  EXPECT_NE(short_key.message().find("at least 32 bytes"), std::string::npos);

  auto missing = read_key_file(dir + "permitd_no_such_key");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "open " + dir + "permitd_no_such_key: no such file or directory");
}

}  // namespace
}  // namespace permitd
