/*
 * Checks parse_options through its fields and error texts, then read_key_file through real files
 * in the test's temporary directory. The key cases cover a line end that is dropped, a key one
 * byte too short and a file that does not exist.
 */
#include "permitd/options.h"

#include <gtest/gtest.h>

#include <fstream>

#include "permitd/permitd_main.h"

namespace permitd {
namespace {

TEST(Options, DefaultsAndBothValueForms) {
  auto d = parse_options({});
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->listen, "127.0.0.1:20088");
  EXPECT_EQ(d->token_ttl_seconds, 3600);
  EXPECT_EQ(d->preload_licenses, 0u);

  // Values after "=" and values in the next argument alternate, so each form is followed by the
  // other.
  auto o = parse_options({"--listen", "0.0.0.0:0", "--token-ttl=60", "--key-file", "k",
                          "--preload-licenses=5", "--code-file", "c"});
  ASSERT_TRUE(o.ok()) << o.message();
  EXPECT_EQ(o->listen, "0.0.0.0:0");
  EXPECT_EQ(o->token_ttl_seconds, 60);
  EXPECT_EQ(o->key_file, "k");
  EXPECT_EQ(o->preload_licenses, 5u);
  EXPECT_EQ(o->code_file, "c");
  EXPECT_TRUE(parse_options({"--help"})->help);
}

TEST(Options, Errors) {
  // An empty value is treated by option: "--listen=" asks for an address, while an empty count is
  // an invalid value.
  struct Case {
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
  };
  for (const auto& c : cases) {
    auto r = parse_options(c.args);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.message(), c.message);
  }
}

TEST(KeyFile, DropsOneLineEndAndNeedsThirtyTwoBytes) {
  const std::string dir = ::testing::TempDir();
  // Binary mode keeps "\r\n" as the two bytes given. The stream is a temporary that closes at the
  // end of its statement, so the file is complete before the path is returned.
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + name, std::ios::binary) << text;
    return dir + name;
  };
  const std::string key(32, 'z');
  // The file has 34 bytes; dropping '\n' and then '\r' leaves exactly the 32 that are required.
  auto ok = read_key_file(write("permitd_key_ok", key + "\r\n"));
  ASSERT_TRUE(ok.ok()) << ok.message();
  EXPECT_EQ(ok.value(), key);

  // With its line end this file has 32 bytes, so it is refused only if the length is taken after
  // the line end is dropped.
  auto short_key = read_key_file(write("permitd_key_short", std::string(31, 'z') + "\n"));
  ASSERT_FALSE(short_key.ok());
  EXPECT_NE(short_key.message().find("at least 32 bytes"), std::string::npos);

  auto missing = read_key_file(dir + "permitd_no_such_key");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "open " + dir + "permitd_no_such_key: no such file or directory");
}

}  // namespace
}  // namespace permitd
