// Secrets stay where they belong. Across the runs that handle them (logins
// by flag and at the terminal, the setup guide, logout, the clearing of a
// refused token, creating a user, changing and resetting passwords), no
// access token, refresh token or password may appear on standard output,
// on standard error, in the terminal's echo or in any file the program can
// reach other than the token cache; and the token cache is private to its
// owner after every write.

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "proto/license/message.pb.h"
#include "support/cli_harness.h"
#include "support/fake_service.h"
#include "support/process_runner.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCache = "/var/run/zelc.token";
constexpr int kPairs = 8;

// A token that is fresh for the run and unmistakable in any output: alg
// "none" leaves the signature segment free for a marker.
std::string access_token(int n) {
  std::string t =
      CliHarness::token_expiring_at(static_cast<std::int64_t>(std::time(nullptr)) + 3600);
  return t + "access-secret-" + std::to_string(n);
}

std::string refresh_token(int n) { return "refresh-secret-" + std::to_string(n); }

std::string pair_json(const std::string& access, const std::string& refresh) {
  return R"({"AccessToken":")" + access + R"(","RefreshToken":")" + refresh + R"("})";
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class SecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = sandbox_unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(box.error(), "");
    box.write_file("config/license.conf", "api:\n  grpc_m: " + fake.address() + "\n");
    for (int n = 0; n < kPairs; ++n) {
      pairs.push_back({access_token(n), refresh_token(n)});
      secrets.push_back(pairs.back().first);
      secrets.push_back(pairs.back().second);
    }
    hand_out_pairs();
    need_guide(false);
  }

  // Every login gets the next pair.
  void hand_out_pairs() {
    fake.on("UserLogin", [this](const RecordedRequest&) {
      int n = issued++;
      license::User::LoginResponse resp;
      resp.set_access_token(pairs.at(n).first);
      resp.set_refresh_token(pairs.at(n).second);
      return FakeAnswer::of(resp);
    });
  }

  void need_guide(bool need) {
    license::Guide::CheckResponse check;
    check.set_need_guide(need);
    fake.reply("CheckIsNeedGuide", check);
  }

  // A password, remembered as a secret.
  std::string password(const std::string& name) {
    secrets.push_back("pw-" + name + "-S3cr3t!");
    return secrets.back();
  }

  // Makes the cache readable by all, so that a write has to narrow it.
  void widen_cache() {
    std::optional<FileState> f = box.read_file(kCache);
    if (f && !f->directory) box.write_file(kCache, f->content, 0644);
  }

  // No secret in the run's outputs nor in any file of the sandbox but the
  // token cache; the cache private after a write.
  void check(const std::string& what, const RunResult& r, bool writes_cache) {
    SCOPED_TRACE(what);
    for (const std::string& secret : secrets) {
      EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << " on stdout:\n" << r.out;
      EXPECT_EQ(r.err.find(secret), std::string::npos) << secret << " on stderr:\n" << r.err;
      EXPECT_EQ(r.terminal.find(secret), std::string::npos)
          << secret << " echoed on the terminal:\n"
          << r.terminal;
    }
    const fs::path cache = box.host_path(kCache);
    for (const char* top : {"/var/run", "/etc/zel", "."}) {
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(box.host_path(top), ec);
           it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file() || fs::equivalent(it->path(), cache, ec)) continue;
        std::string content = slurp(it->path());
        for (const std::string& secret : secrets) {
          EXPECT_EQ(content.find(secret), std::string::npos) << secret << " in " << it->path();
        }
      }
    }
    if (writes_cache) {
      ASSERT_TRUE(r.token_cache.has_value());
      EXPECT_EQ(r.token_cache->mode, 0600u);
    }
  }

  RunResult run(std::vector<std::string> args, std::string stdin_bytes = "") {
    RunOptions o;
    o.args = std::move(args);
    o.stdin_bytes = std::move(stdin_bytes);
    return box.run(o);
  }

  std::unique_ptr<Session> start_at_terminal(std::vector<std::string> args) {
    RunOptions o;
    o.args = std::move(args);
    o.terminal = true;
    return box.start(o);
  }

  FakeService fake;
  Sandbox box;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::atomic<int> issued{0};
  std::vector<std::string> secrets;
};

TEST_F(SecretsTest, NoSecretLeavesTheTokenCache) {
  // Login with the password as a flag.
  widen_cache();
  RunResult r = run({"user", "login", "--username", "alice", "--password", password("flag")});
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.token_cache->content, pair_json(pairs[0].first, pairs[0].second));
  check("login by flags", r, true);

  // A refused login reports the service's error, not what was sent.
  fake.fail("UserLogin", 16, "wrong user name or password");
  r = run({"user", "login", "--username", "alice", "--password", password("wrong")});
  EXPECT_EQ(r.exit_code, 1) << r.describe();
  check("refused login", r, false);
  hand_out_pairs();

  // Interactive login at the gate: an expired token is cached.
  const std::string expired = CliHarness::token_expiring_at(1'000'000'000) + "expired-secret";
  box.write_file(kCache, pair_json(expired, refresh_token(99)), 0644);
  secrets.push_back(expired);
  secrets.push_back(refresh_token(99));
  {
    const std::string typed = password("typed");
    auto s = start_at_terminal({"license", "list"});
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->expect("Please Enter Your username: \n"));
    s->send("alice\n");
    ASSERT_TRUE(s->expect("Please Enter Your password: \n"));
    ASSERT_TRUE(s->expect_echo_off());
    s->send(typed + "\n");
    r = s->wait();
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_NE(r.terminal.find("alice"), std::string::npos) << "the echo is not captured";
    EXPECT_EQ(r.token_cache->content, pair_json(pairs[1].first, pairs[1].second));
    check("interactive login", r, true);
  }

  // The setup guide, its password typed with echo off, then its login.
  need_guide(true);
  widen_cache();
  {
    const std::string typed = password("guide");
    auto s = start_at_terminal({"user", "info"});
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->expect("Enter Admin Email: "));
    s->send("root@example.com\n");
    ASSERT_TRUE(s->expect("Enter Email Verification Code: "));
    s->send("123456\n");
    ASSERT_TRUE(s->expect("Enter Admin Username: "));
    s->send("root\n");
    ASSERT_TRUE(s->expect("Enter Admin Password: \n"));
    ASSERT_TRUE(s->expect_echo_off());
    s->send(typed + "\n");
    r = s->wait();
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.token_cache->content, pair_json(pairs[2].first, pairs[2].second));
    check("setup guide", r, true);
    auto guide = fake.requests("AdminUserGuide");
    ASSERT_EQ(guide.size(), 1u);
    EXPECT_EQ(guide[0].as<license::Guide::AdminUserGuideRequest>().password(), typed);
  }
  need_guide(false);

  // Commands that carry passwords to the service.
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string stdin_bytes;
    std::string refused;  // the procedure the service refuses, if any
  };
  const Case cases[] = {
      {"create a regular user",
       {"user", "create", "regular", "--email", "bob@example.com", "--username", "bob",
        "--password", password("regular"), "--emailCode", "654321"},
       "",
       ""},
      {"create an admin user, code typed",
       {"user", "create", "admin", "--email", "carol@example.com", "--username", "carol",
        "--password", password("admin")},
       "777777\n",
       ""},
      {"change the password",
       {"user", "password", "change", "--oldPassword", password("old"), "--newPassword",
        password("new")},
       "",
       ""},
      {"reset a password",
       {"user", "password", "reset", "--accountID", "7", "--newPassword", password("reset")},
       "",
       ""},
      {"refused password change",
       {"user", "password", "change", "--oldPassword", password("old2"), "--newPassword",
        password("new2")},
       "",
       "ChangeUserPassword"},
  };
  for (const Case& c : cases) {
    if (!c.refused.empty()) fake.fail(c.refused, 7, "old password does not match");
    const std::string before = box.read_file(kCache)->content;
    r = run(c.args, c.stdin_bytes);
    EXPECT_EQ(r.exit_code, c.refused.empty() ? 0 : 1) << c.name << ": " << r.describe();
    EXPECT_EQ(r.token_cache->content, before) << c.name;
    check(c.name, r, false);
  }

  // A token the service refuses is cleared from the cache.
  fake.fail("GetLicenseList", 16, "code: 10007 token expired");
  widen_cache();
  r = run({"license", "list"});
  EXPECT_EQ(r.exit_code, 1) << r.describe();
  EXPECT_EQ(r.token_cache->content, pair_json("", ""));
  check("token error", r, true);

  // Log in again, then out.
  r = run({"user", "login", "--username", "alice", "--password", password("again")});
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  check("second login", r, true);
  widen_cache();
  r = run({"user", "logout"});
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.token_cache->content, pair_json("", ""));
  check("logout", r, true);
}

}  // namespace
}  // namespace e2e
