/*
 * Drives whole command lines through the harness and checks the exit status, the output streams
 * and the requests that reached the fake service, which together show how far a run got. Error
 * texts are matched with rfind(prefix, 0) == 0, which holds only for a match at the very start.
 */
#include <gtest/gtest.h>

#include "proto/license/message.pb.h"
#include "support/cli_harness.h"

namespace {

TEST(Startup, BadTokenCacheFailsBeforeTheBanner) {
  CliHarness h;
  h.write_token_cache("\n");
  CliRun r = h.run({"license", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("failed to init CLI: fatal error config file: ", 0), 0u) << r.err;
  EXPECT_TRUE(h.fake.requests().empty());
}

TEST(Startup, RequiredFlagsAreCheckedAfterTheGate) {
  CliHarness h;
  CliRun r = h.run({"license", "delete"});
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(h.fake.requests().size(), 1u);
  EXPECT_EQ(h.fake.requests()[0].procedure, "CheckIsNeedGuide");
  EXPECT_EQ(r.err.rfind("Error: required flag(s) \"key\" not set\nUsage:\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("\n\ncommand failed: required flag(s) \"key\" not set\n"), std::string::npos)
      << r.err;
}

TEST(Startup, ActionErrorIsReportedInThreeParts) {
  CliHarness h;
  h.fake.fail("DeleteLicense", 5, "no such license");
  CliRun r = h.run({"license", "delete", "--key", "k1", "extra", "words"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, h.banner());
  const std::string msg =
      "failed to delete license: rpc error: code = NotFound desc = no such license";
  EXPECT_EQ(r.err.rfind("Error: " + msg + "\nUsage:\n  permitctl license delete [flags]\n", 0), 0u)
      << r.err;
  // The 18 extra characters are the leading newline, the 16 of "command failed: " and the final
  // newline, so the comparison covers the exact tail of the stream.
  EXPECT_EQ(r.err.substr(r.err.size() - msg.size() - 18), "\ncommand failed: " + msg + "\n");
  auto reqs = h.fake.requests("DeleteLicense");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].as<license::License::LicenseKey>().license_key(), "k1");
  EXPECT_TRUE(reqs[0].has_authorization);
}

}  // namespace
