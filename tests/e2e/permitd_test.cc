// The front end against the stand-in service: first-run setup, logins,
// expired, forged and logged-out tokens, all through the built binary.

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/permitd_service.h"
#include "support/process_runner.h"

namespace e2e {
namespace {

const std::string kEmail = "admin@example.com";
const std::string kUser = "admin";
const std::string kPassword = "correct horse";

// {"AccessToken":"A","RefreshToken":"R"} as the program writes it.
std::string access_token_of(const std::string& cache) {
  const std::string lead = "{\"AccessToken\":\"";
  if (cache.rfind(lead, 0) != 0) return "";
  return cache.substr(lead.size(), cache.find('"', lead.size()) - lead.size());
}

class AgainstPermitd : public ::testing::Test {
 protected:
  void start(std::vector<std::string> service_args = {}) {
    service = std::make_unique<PermitdService>(std::move(service_args));
    ASSERT_TRUE(service->ok());
    box.write_file("config/license.conf", service->config());
  }

  void SetUp() override {
    if (std::string why = sandbox_unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(box.error(), "");
  }

  void setup_admin() {
    RunResult r = service->setup_admin(box, {"user", "info"}, kEmail, kUser, kPassword);
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    ASSERT_NE(r.out.find("\nUsername: admin\n"), std::string::npos) << r.out;
  }

  std::string cache() {
    auto f = box.read_file("/var/run/zelc.token");
    return f ? f->content : "";
  }

  RunResult run(const std::vector<std::string>& args) {
    RunOptions o;
    o.args = args;
    return box.run(o);
  }

  // Runs `args` on a terminal, expecting the interactive login first.
  RunResult run_with_login(const std::vector<std::string>& args) {
    RunOptions o;
    o.args = args;
    o.terminal = true;
    auto s = box.start(o);
    if (!s) {
    RunResult failed;
    failed.setup_error = "could not start";
    return failed;
  }
    EXPECT_TRUE(s->expect("License Manager required user login to use\n"));
    EXPECT_TRUE(PermitdService::answer_login(*s, kUser, kPassword));
    return s->wait();
  }

  Sandbox box;
  std::unique_ptr<PermitdService> service;
};

TEST_F(AgainstPermitd, SetupGuideLogsInAndLaterRunsNeedNoPrompt) {
  start();
  setup_admin();
  auto f = box.read_file("/var/run/zelc.token");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->mode, 0600u);
  EXPECT_NE(access_token_of(f->content), "");

  // The next invocation finds the setup done and the token fresh.
  RunResult r = run({"user", "info"});
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out.rfind(service->banner() + "ID: u-", 0), 0u) << r.out;
}

TEST_F(AgainstPermitd, ExpiredTokenAsksForALoginAndTheCommandRuns) {
  start({"--token-ttl", "3"});
  setup_admin();
  const std::string before = cache();
  std::this_thread::sleep_for(std::chrono::milliseconds(3200));

  RunResult r = run_with_login({"license", "list"});
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_NE(r.out.find("Total: 0 (page 1, size 10)\n"), std::string::npos) << r.out;
  EXPECT_NE(cache(), before);
  EXPECT_NE(access_token_of(cache()), "");
}

TEST_F(AgainstPermitd, ForgedTokenIsClearedAndTheNextRunAsksForALogin) {
  start();
  setup_admin();
  std::string token = access_token_of(cache());
  ASSERT_FALSE(token.empty());
  // Same claims, so the token still looks fresh here; the service rejects
  // the signature.
  token.back() = token.back() == 'A' ? 'B' : 'A';
  box.write_file("/var/run/zelc.token",
                 "{\"AccessToken\":\"" + token + "\",\"RefreshToken\":\"x\"}", 0600);

  RunResult r = run({"license", "list"});
  EXPECT_EQ(r.exit_code, 1) << r.describe();
  const std::string lead =
      "command failed: failed to list licenses: token error [rpc error: code = Unauthenticated "
      "desc = code: 10007";
  EXPECT_NE(r.err.find(lead), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("], clearing the cached token\n"), std::string::npos) << r.err;
  EXPECT_EQ(cache(), R"({"AccessToken":"","RefreshToken":""})");

  RunResult again = run_with_login({"user", "info"});
  EXPECT_EQ(again.exit_code, 0) << again.describe();
}

TEST_F(AgainstPermitd, LogoutEndsTheTokenAtTheService) {
  start();
  setup_admin();
  const std::string pair = cache();

  RunResult r = run({"user", "logout"});
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out, service->banner() + "Logout successful\n");
  EXPECT_EQ(cache(), R"({"AccessToken":"","RefreshToken":""})");

  // The old pair, put back, is refused: the service ended it.
  box.write_file("/var/run/zelc.token", pair, 0600);
  RunResult stale = run({"user", "info"});
  EXPECT_EQ(stale.exit_code, 1) << stale.describe();
  EXPECT_NE(stale.err.find("failed to get user info: token error ["), std::string::npos)
      << stale.err;

  // And `user login` needs no prompt.
  RunResult login = run({"user", "login", "--username", kUser, "--password", kPassword});
  EXPECT_EQ(login.exit_code, 0) << login.describe();
  EXPECT_EQ(login.out, service->banner());
  EXPECT_NE(access_token_of(cache()), "");
}

}  // namespace
}  // namespace e2e
