// What every `license` command shares: the token on each call, the wrapper
// around a service error, the unwrapped client-construction error, the
// required flags and the one-line successes.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/env.h"
#include "app/instance.h"
#include "commands/command_table.h"
#include "proto/license/message.pb.h"
#include "support/cli_failure.h"
#include "support/cli_harness.h"
#include "util/io.h"

namespace {

// What one command is expected to do: the procedure it calls and the text put before a service
// error, including its colon and space.
struct Command {
  std::vector<std::string> args;
  std::string procedure;
  std::string wrapper;
};

// One row per command, with its required flags given.
const Command kCommands[] = {
    {{"license", "create", "--app", "tarvo", "--type", "trial", "--periodUnit", "day", "--deviceID",
      "d1"},
     "CreateLicense",
     "failed to create license: "},
    {{"license", "config", "default", "get"},
     "GetLicenseDefaultConfig",
     "failed to get default config: "},
    {{"license", "list"}, "GetLicenseList", "failed to list licenses: "},
    {{"license", "delete", "--key", "k1"}, "DeleteLicense", "failed to delete license: "},
    {{"license", "invalidate", "--key", "k1"},
     "InvalidateLicense",
     "failed to invalidate license: "},
    {{"license", "restore", "--key", "k1"}, "RestoreLicense", "failed to restore license: "},
    {{"license", "export", "--key", "k1"}, "ExportLicense", "failed to export license: "},
};

// Joins the arguments for failure messages; the trailing space does not matter there.
std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += a + " ";
  return s;
}

TEST(LicenseCommands, ServiceErrorIsWrappedAndEveryCallCarriesTheToken) {
  for (const Command& c : kCommands) {
    SCOPED_TRACE(joined(c.args));
    CliHarness h;
    // Status code 9 is gRPC's FailedPrecondition, which the expected message spells out by name.
    h.fake.fail(c.procedure, 9, "license is inactive");
    CliRun r = h.run(c.args);
    EXPECT_TRUE(failed_with(
        r, c.wrapper + "rpc error: code = FailedPrecondition desc = license is inactive"));
    // Standard output holds the banner and nothing else, so no success line or partial result was
    // printed before the error.
    EXPECT_EQ(r.out, h.banner());
    auto reqs = h.fake.requests(c.procedure);
    // Exactly one request: the command must not repeat a call that the service has refused.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].has_authorization);
    // The expected token is made for one hour after the harness's clock, so a token with another
    // expiry would not match.
    EXPECT_EQ(reqs[0].authorization, CliHarness::token_expiring_at(h.now + 3600));
  }
}

TEST(LicenseCommands, TokenErrorTextIsWrappedAndTheCacheCleared) {
  CliHarness h;
  h.fake.fail("GetLicenseList", 16, "code: 10007, token is invalid or expired");
  CliRun r = h.run({"license", "list"});
  EXPECT_TRUE(failed_with(r,
                          "failed to list licenses: token error [rpc error: code = "
                          "Unauthenticated desc = code: 10007, token is invalid or expired], "
                          "clearing the cached token"));
  // The cache is emptied rather than deleted: the JSON object stays, with both tokens set to empty
  // strings.
  EXPECT_EQ(h.read_token_cache(), R"({"AccessToken":"","RefreshToken":""})");
}

// The login gate builds a client from the same address and would refuse it
// first; replacing the hook lets each command reach its own builder.
Status run_past_the_gate(CliHarness& h, const std::vector<std::string>& args) {
  // The test judges the returned Status, so what is printed into these streams is dropped. They
  // are declared before the instance and are therefore destroyed after it.
  StringInput in("");
  StringOutput out;
  StringOutput err;
  // The clock reads h.now at each call, so the instance sees the same time as the harness.
  Env env{in, out, err, [&h] { return h.now; }};
  env.token_path = h.token_path();
  env.config_dirs = {h.dir() + "/config"};
  auto inst = Init(env, register_commands);
  if (!inst.ok()) return inst.error();
  // The order matters: Init builds the command tree that holds the hook, and Execute would run it,
  // so the replacement belongs between them.
  inst.value()->rootCmd->pre_run = [](cli::Command&, const cli::Args&) { return Status(); };
  return inst.value()->Execute(args);
}

TEST(LicenseCommands, ClientConstructionErrorIsNotWrapped) {
  struct Case {
    std::string yaml_address;
    std::string message;
  };
  // The inner quotes belong to the YAML value. In the first address zz is not a pair of hex
  // digits, so the escape is invalid. In the second, YAML turns \x01 inside double quotes into the
  // control byte itself, and the message shows it escaped again.
  const Case cases[] = {
      {R"("127.0.0.1:1%zz")",
       R"(did not connect: parse "127.0.0.1:1%zz": invalid URL escape "%zz")"},
      {R"("127.0.0.1:\x01")",
       R"(did not connect: parse "127.0.0.1:\x01": invalid control character in URL)"},
  };
  for (const Case& k : cases) {
    // Seven commands for each of two addresses make 14 runs, each with its own harness and
    // configuration.
    for (const Command& c : kCommands) {
      SCOPED_TRACE(k.yaml_address + " " + joined(c.args));
      CliHarness h;
      // The stream is a temporary that closes at the end of this statement, so the file is
      // complete before the instance reads it.
      std::ofstream(h.dir() + "/config/license.conf")
          << "api:\n  grpc_m: " << k.yaml_address << "\n";
      Status st = run_past_the_gate(h, c.args);
      ASSERT_FALSE(st.ok());
      // Compared for equality, so a wrapper such as "failed to list licenses: " before the message
      // would fail the test.
      EXPECT_EQ(st.message(), k.message);
      // Counts requests to all procedures: the address is refused before anything is sent.
      EXPECT_TRUE(h.fake.requests().empty());
    }
  }
}

TEST(LicenseCommands, RequiredFlagsAreCheckedAfterTheGateAndNamedInOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string missing;
  };
  // The missing flags are expected in alphabetical order, whatever the order on the command line:
  // with --type and --app given, "deviceID" and "periodUnit" remain. The k1 after delete is a
  // positional argument and does not stand in for --key.
  const Case cases[] = {
      {{"license", "create"}, R"("app", "deviceID", "periodUnit", "type")"},
      {{"license", "create", "--type", "t", "--app", "a"}, R"("deviceID", "periodUnit")"},
      {{"license", "delete", "k1"}, R"("key")"},
      {{"license", "invalidate"}, R"("key")"},
      {{"license", "restore"}, R"("key")"},
      {{"license", "export"}, R"("key")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    CliHarness h;
    CliRun r = h.run(c.args);
    EXPECT_TRUE(failed_with(r, "required flag(s) " + c.missing + " not set"));
    // The one request is the gate's own, which shows that the gate ran first and that the
    // command's call was not sent.
    auto reqs = h.fake.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].procedure, "CheckIsNeedGuide");
  }
}

TEST(LicenseCommands, OneLineSuccesses) {
  struct Case {
    std::vector<std::string> args;
    std::string procedure;
    std::string key;  // sent in a LicenseKey
    std::string out;
  };
  // The last case passes one argument with a space inside, and "k 2" must arrive whole. The extra
  // positional argument after invalidate is ignored.
  const Case cases[] = {
      {{"license", "delete", "--key", "k1"},
       "DeleteLicense",
       "k1",
       "License deleted successfully\n"},
      // An empty value counts as given; the service judges it.
      {{"license", "delete", "--key="}, "DeleteLicense", "", "License deleted successfully\n"},
      {{"license", "invalidate", "--key", "ABCDE-12345", "extra"},
       "InvalidateLicense",
       "ABCDE-12345",
       "License invalidated successfully\n"},
      {{"license", "restore", "--key=k 2"},
       "RestoreLicense",
       "k 2",
       "License restored successfully\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    CliHarness h;
    CliRun r = h.run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, h.banner() + c.out);
    EXPECT_EQ(r.err, "");
    auto reqs = h.fake.requests(c.procedure);
    ASSERT_EQ(reqs.size(), 1u);
    license::License::LicenseKey key;
    // The request is decoded before the comparison, so the empty key is checked as a field value
    // and not taken from a request that failed to parse.
    ASSERT_TRUE(reqs[0].parse_into(&key));
    EXPECT_EQ(key.license_key(), c.key);
  }
}

TEST(LicenseCommands, GroupsShowTheirHelpWithoutTheGate) {
  // Compared as a whole, so adding or renaming a subcommand or changing its short text means
  // changing this string too. The subcommands are listed by name, not in the order they were
  // added.
  const std::string kLicenseHelp =
      "License management commands.\n"
      "\n"
      "Usage:\n"
      "  permitctl license [command]\n"
      "\n"
      "Available Commands:\n"
      "  config      Configuration commands\n"
      "  create      Create a license\n"
      "  delete      Delete a license\n"
      "  export      Export a license\n"
      "  invalidate  Invalidate an active license\n"
      "  list        List licenses\n"
      "  restore     Restore an invalidated license\n"
      "\n"
      "Flags:\n"
      "  -h, --help   help for license\n"
      "\n"
      "Use \"permitctl license [command] --help\" for more information about a command.\n";
  const std::string kDefaultHelp =
      "Default configuration commands\n"
      "\n"
      "Usage:\n"
      "  permitctl license config default [command]\n"
      "\n"
      "Available Commands:\n"
      "  get         Get default configuration\n"
      "\n"
      "Flags:\n"
      "  -h, --help   help for default\n"
      "\n"
      "Use \"permitctl license config default [command] --help\" for more information about a "
      "command.\n";
  // The help is held by reference; both strings are declared above the cases and outlive them.
  struct Case {
    std::vector<std::string> args;
    const std::string& help;
  };
  const Case cases[] = {
      {{"license"}, kLicenseHelp},
      {{"license", "config", "default"}, kDefaultHelp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    CliHarness h;
    CliRun r = h.run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, h.banner() + c.help);
    // Not even the gate's CheckIsNeedGuide is sent, unlike with a command that lacks a required
    // flag, so the help can be shown without the service.
    EXPECT_TRUE(h.fake.requests().empty());
  }
}

}  // namespace
