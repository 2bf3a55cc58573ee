/*
 * Runs parse_options on literal argument lists and compares the fields it sets, or the exact text
 * of its error, with expected values. The addresses it accepts go on to listen_scope, so both
 * functions are checked on the same stored form. The help is checked against option_table() row by
 * row, and each row is also parsed, which ties the table, the help and the parser together. The
 * tests share no state and can run in any order.
 */
#include "permitd/options/options.h"

#include <gtest/gtest.h>

namespace permitd {
namespace {

TEST(Options, DefaultsAndBothValueForms) {
  auto d = parse_options({});
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->listen, "127.0.0.1:20088");
  EXPECT_EQ(d->token_ttl_seconds, 3600);
  EXPECT_EQ(d->preload_licenses, 0u);

  // The two value forms are mixed in one list on purpose: a parser that also took the next
  // argument after "--token-ttl=60" would swallow "--key-file" and fail here.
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

  // The three admin options have to come together here, as parse_options refuses a part of the set
  // (see the last rows of Errors).
  auto s = parse_options({"--state", "s.db", "--admin-name=root", "--admin-email", "r@x.org",
                          "--admin-password-file", "pw", "--test-clock-file", "clock"});
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(s->state_file, "s.db");
  EXPECT_EQ(s->admin_name, "root");
  EXPECT_EQ(s->admin_email, "r@x.org");
  EXPECT_EQ(s->admin_password_file, "pw");
  EXPECT_EQ(s->test_clock_file, "clock");
}

// Ports 0 and 65535 are the ends of the range; an empty host is every IPv4
// interface, which the start line then says.
TEST(Options, ListenAddresses) {
  struct Case {
    const char* given;
    const char* listen;
    const char* scope;
  } cases[] = {
      {"127.0.0.1:0", "127.0.0.1:0", "127.0.0.1"},
      {"127.0.0.1:65535", "127.0.0.1:65535", "127.0.0.1"},
      {":20088", "0.0.0.0:20088", "all IPv4 interfaces"},
      {"0.0.0.0:20088", "0.0.0.0:20088", "all IPv4 interfaces"},
      {"[::]:1", "[::]:1", "all interfaces"},
      {"localhost:00080", "localhost:00080", "localhost"},
  };
  for (const auto& c : cases) {
    auto o = parse_options({"--listen", c.given});
    ASSERT_TRUE(o.ok()) << c.given << ": " << o.message();
    EXPECT_EQ(o->listen, c.listen);
    EXPECT_EQ(listen_scope(o->listen), c.scope) << c.given;
  }
  // The backup command needs both files; --state is the option the service also takes, while --to
  // is refused without the command.
  auto b = parse_options({"backup", "--state=s.db", "--to", "copy.db"});
  ASSERT_TRUE(b.ok()) << b.message();
  EXPECT_EQ(b->command, Command::kBackup);
  EXPECT_EQ(b->state_file, "s.db");
  EXPECT_EQ(b->backup_to, "copy.db");
  EXPECT_EQ(parse_options({})->command, Command::kServe);
}

// The help is made from the table: every shown option is in it with its
// value name, the hidden ones are not, and each line stays within 80 columns.
TEST(Options, HelpComesFromTheTable) {
  const std::string help = usage_text();
  size_t hidden = 0;
  for (const OptionInfo& o : option_table()) {
    // The line break and two blanks tie the match to the start of a help entry, so a mention of
    // the option inside another option's text does not count.
    std::string head = "\n  " + std::string(o.name);
    if (!o.value_name.empty()) head += " " + std::string(o.value_name);
    if (o.hidden) {
      ++hidden;
      // A hidden option is searched by its bare name, so a mention anywhere in the help fails the
      // test, not just an entry of its own.
      EXPECT_EQ(help.find(std::string(o.name)), std::string::npos) << o.name;
    } else {
      // The blank after the head makes sure the value name ends there and is set apart from the
      // help text.
      EXPECT_NE(help.find(head + " "), std::string::npos) << o.name;
    }
    // The table's every option parses by its long name.
    std::string long_name(o.name.substr(o.name.rfind(' ') + 1));
    // The long name is what follows the last blank. For "-h, --help" the blank is at index 3 and
    // the rest from 4 is "--help"; for "--listen" rfind gives npos, which plus 1 wraps to 0 and
    // keeps the whole name.
    std::vector<std::string> args{long_name};
    // "7" passes both as a number and as a file name, but an address needs a host and a port.
    if (!o.value_name.empty()) args.push_back(long_name == "--listen" ? "127.0.0.1:7" : "7");
    // Options that are refused alone get their whole set instead: each of the admin options is
    // tried with the other two, and --to with its command and --state. A new option with such a
    // dependency needs a case here too.
    if (long_name.rfind("--admin-", 0) == 0)
      args = {"--admin-name", "n", "--admin-email", "e", "--admin-password-file", "f"};
    if (long_name == "--to") args = {"backup", "--state", "s", "--to", "t"};
    EXPECT_TRUE(parse_options(args).ok()) << long_name;
  }
  // Pins the count, so that the check for hidden names above cannot pass merely because no row is
  // hidden.
  EXPECT_EQ(hidden, 1u);
  EXPECT_NE(help.find("\n  --state FILE               keep accounts"), std::string::npos) << help;
  // Walks the text from one line end to the next; end - at is the length without the line end, so
  // 79 characters pass and 80 fail.
  for (size_t at = 0, end; (end = help.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 79u) << help.substr(at, end - at);
}

TEST(Options, Errors) {
  // The rows sit next to the limits: port 65536 is refused where 65535 passes in ListenAddresses,
  // and a lifetime of 0 is a readable number below the minimum, while -5 is not accepted as a
  // number at all. "[::1]:-1" reports the port "-1", so the colons inside the brackets do not
  // split the address.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--port", "1"}, "unknown option --port"},
      {{"--listen"}, "option --listen needs a value"},
      {{"--listen="}, "option --listen needs an address"},
      {{"--listen", "127.0.0.1:99999"},
       "invalid port \"99999\" in --listen 127.0.0.1:99999: a port is a number from 0 to 65535"},
      {{"--listen", "127.0.0.1:65536"},
       "invalid port \"65536\" in --listen 127.0.0.1:65536: a port is a number from 0 to 65535"},
      {{"--listen", "127.0.0.1:x1"},
       "invalid port \"x1\" in --listen 127.0.0.1:x1: a port is a number from 0 to 65535"},
      {{"--listen", "[::1]:-1"},
       "invalid port \"-1\" in --listen [::1]:-1: a port is a number from 0 to 65535"},
      {{"--listen", "127.0.0.1:"},
       "invalid port \"\" in --listen 127.0.0.1:: a port is a number from 0 to 65535"},
      {{"--listen", "20088"}, "invalid address \"20088\" for --listen: expected HOST:PORT"},
      {{"backup", "--state", "s"}, "backup needs --state FILE and --to FILE"},
      {{"backup", "--to", "t"}, "backup needs --state FILE and --to FILE"},
      {{"--to", "t"}, "--to goes with the backup command: permitd backup --state FILE --to FILE"},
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
    // Stops at the first row that is wrongly accepted, since the next line reads the message of a
    // failure.
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.message(), c.message);
  }
}

}  // namespace
}  // namespace permitd
