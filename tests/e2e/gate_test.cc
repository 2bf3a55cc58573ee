// The login gate of the built program, with a pseudo-terminal as standard
// input where a password has to be typed: the interactive login, the
// first-run setup guide, a token cache the user may not write, and an
// interrupted password prompt. The service is a FakeService in this process.

#include <signal.h>
#include <termios.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "proto/license/message.pb.h"
#include "support/cli_harness.h"
#include "support/fake_service.h"
#include "support/process_runner.h"

namespace e2e {
namespace {

constexpr const char* kCache = "/var/run/zelc.token";
const std::string kLoginPrompts =
    "License Manager required user login to use\n"
    "Please Enter Your username: \n";
const std::string kPasswordPrompt = "Please Enter Your password: \n";
const std::string kGuideStart = "Starting Setup Guide...\nEnter Admin Email: ";
const std::string kGuideCreated = "\nAdmin user created successfully. Proceeding to login...\n";

std::string token_expiring_in(std::int64_t seconds) {
  return CliHarness::token_expiring_at(static_cast<std::int64_t>(std::time(nullptr)) + seconds);
}

std::string pair_json(const std::string& access, const std::string& refresh) {
  return R"({"AccessToken":")" + access + R"(","RefreshToken":")" + refresh + R"("})";
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

// One exchange at a prompt: wait for `prompt` on standard output, then type
// `typed`. A secret is typed only once the program has turned echo off, so
// that it must not appear on the terminal.
struct Step {
  std::string prompt;
  std::string typed;
  bool secret = false;
};

::testing::AssertionResult echo_turns_off(Session& s) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::optional<termios> t = s.terminal_settings();
    if (!t) return ::testing::AssertionFailure() << "no terminal";
    if ((t->c_lflag & ECHO) == 0) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ::testing::AssertionFailure() << "echo stayed on\n--- stdout ---\n" << s.out();
}

void converse(Session& s, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    ASSERT_TRUE(s.expect(step.prompt));
    if (step.secret) {
      ASSERT_TRUE(echo_turns_off(s));
    }
    s.send(step.typed);
  }
}

class GateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = sandbox_unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(box.error(), "");
    box.write_file("config/license.conf", "api:\n  grpc_m: " + fake.address() + "\n");
    license::User::LoginResponse resp;
    resp.set_access_token(new_token);
    resp.set_refresh_token("refresh-new");
    fake.reply("UserLogin", resp);
  }

  std::unique_ptr<Session> start(std::vector<std::string> args, bool as_nobody = false) {
    RunOptions o;
    o.args = std::move(args);
    o.terminal = true;
    o.as_nobody = as_nobody;
    return box.start(o);
  }

  std::string banner() const { return "ZEL Controller: " + fake.address() + "\n"; }

  FakeService fake;
  Sandbox box;
  const std::string new_token = token_expiring_in(3600);
};

// Without a fresh token the gate logs in at the terminal and the command
// then runs in the same invocation with the new token.
TEST_F(GateTest, InteractiveLoginThenTheCommandRuns) {
  struct Case {
    std::string name;
    std::optional<std::string> cache;  // empty: no cache file
  };
  const Case cases[] = {
      {"expired", pair_json(token_expiring_in(-60), "r0")},
      {"expires this second", pair_json(token_expiring_in(0), "r0")},
      {"logged out", pair_json("", "")},
      {"no cache file", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clear_requests();
    box.remove(kCache);
    if (c.cache) box.write_file(kCache, *c.cache, 0600);

    auto s = start({"license", "list", "--page", "3"});
    ASSERT_TRUE(s);
    converse(*s, {{kLoginPrompts, "alice\n"}, {kPasswordPrompt, "s3cret pw\n", true}});
    if (HasFatalFailure()) return;
    RunResult r = s->wait();

    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.err, "");
    const std::string head = banner() + kLoginPrompts + kPasswordPrompt;
    ASSERT_TRUE(starts_with(r.out, head)) << r.describe();
    EXPECT_TRUE(starts_with(r.out.substr(head.size()), "Total: ")) << r.out;
    EXPECT_NE(r.terminal.find("alice"), std::string::npos) << "the user name is echoed";
    EXPECT_EQ(r.terminal.find("s3cret"), std::string::npos) << "the password was echoed";

    ASSERT_EQ(fake.procedures(),
              (std::vector<std::string>{"CheckIsNeedGuide", "UserLogin", "GetLicenseList"}));
    auto reqs = fake.requests();
    EXPECT_FALSE(reqs[1].has_authorization);
    auto login = reqs[1].as<license::User::LoginRequest>();
    EXPECT_EQ(login.username(), "alice");
    EXPECT_EQ(login.password(), "s3cret pw");
    EXPECT_EQ(reqs[2].authorization, new_token);
    EXPECT_EQ(reqs[2].as<license::License::ListFilterRequest>().page(), 3u);

    ASSERT_TRUE(r.token_cache.has_value());
    EXPECT_EQ(r.token_cache->content, pair_json(new_token, "refresh-new"));
    EXPECT_EQ(r.token_cache->mode, 0600u);
  }
}

// A user name but no password: from a pipe the password read fails for
// want of a terminal; on the terminal an empty line is no user name.
TEST_F(GateTest, LoginThatCannotComplete) {
  struct Case {
    std::string name;
    bool terminal;
    std::string typed;
    std::string out;  // after the banner
    std::string error;
  };
  const Case cases[] = {
      {"standard input from a pipe", false, "alice\nsecret\n",
       kLoginPrompts + kPasswordPrompt + "fail to login:  inappropriate ioctl for device\n",
       "inappropriate ioctl for device"},
      {"empty line at the user-name prompt", true, "\n",
       kLoginPrompts + "fail to login:  unexpected newline\n", "unexpected newline"},
  };
  const std::string cache = pair_json(token_expiring_in(-60), "r0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clear_requests();
    box.write_file(kCache, cache, 0600);
    RunOptions o;
    o.args = {"license", "list"};
    o.terminal = c.terminal;
    o.stdin_bytes = c.typed;
    RunResult r = box.run(o);
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.out, banner() + c.out);
    EXPECT_TRUE(starts_with(r.err, "Error: " + c.error + "\nUsage:\n  permitctl license list"))
        << r.err;
    EXPECT_TRUE(r.err.ends_with("\n\ncommand failed: " + c.error + "\n")) << r.err;
    EXPECT_EQ(fake.procedures(), std::vector<std::string>{"CheckIsNeedGuide"});
    ASSERT_TRUE(r.token_cache.has_value());
    EXPECT_EQ(r.token_cache->content, cache);
  }
}

// The first-run setup guide at the terminal, through to the command, and
// the ways it goes wrong after the code has been sent.
TEST_F(GateTest, SetupGuide) {
  struct Case {
    std::string name;
    std::string email_line;   // typed at the e-mail prompt
    std::string code_line;    // typed at the code prompt; empty: not waited for
    std::string email, code;  // as sent
    std::string fails;        // a procedure the fake refuses
    int fail_code = 0;
    std::string tail;   // standard output after the password prompt
    std::string error;  // empty: the command runs
  };
  const std::string sending = "Email verification code is sending to:  ";
  const Case cases[] = {
      {"complete", "admin@x.io\n", "654321\n", "admin@x.io", "654321", "", 0, kGuideCreated, ""},
      {"empty e-mail line", "\n", "654321\n", "", "654321", "", 0, kGuideCreated, ""},
      // The second word's first character is taken with the failed e-mail
      // read; the code read then meets the end of that line.
      {"two words at the e-mail prompt", "admin@x.io x\n", "", "admin@x.io", "", "", 0,
       kGuideCreated, ""},
      // A longer second word: the rest of it is what the code read finds.
      {"longer second word", "admin@x.io extra\n", "", "admin@x.io", "xtra", "", 0, kGuideCreated,
       ""},
      {"administrator not created", "admin@x.io\n", "654321\n", "admin@x.io", "654321",
       "AdminUserGuide", 6, "",
       "failed to create admin user: rpc error: code = AlreadyExists desc = refused"},
      {"login after the guide refused", "admin@x.io\n", "654321\n", "admin@x.io", "654321",
       "UserLogin", 16,
       kGuideCreated + "fail to login:  rpc error: code = Unauthenticated desc = refused\n",
       "rpc error: code = Unauthenticated desc = refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService svc;  // a fresh script per case
    box.write_file("config/license.conf", "api:\n  grpc_m: " + svc.address() + "\n");
    box.remove(kCache);
    license::Guide::CheckResponse check;
    check.set_need_guide(true);
    svc.reply("CheckIsNeedGuide", check);
    license::User::LoginResponse resp;
    resp.set_access_token(new_token);
    resp.set_refresh_token("refresh-new");
    svc.reply("UserLogin", resp);
    if (!c.fails.empty()) svc.fail(c.fails, c.fail_code, "refused");

    auto s = start({"license", "list"});
    ASSERT_TRUE(s);
    std::vector<Step> steps{{kGuideStart, c.email_line}};
    if (!c.code_line.empty()) steps.push_back({"Enter Email Verification Code: ", c.code_line});
    steps.push_back({"Enter Admin Username: ", "root\n"});
    steps.push_back({"Enter Admin Password: \n", "Adm1n pw\n", true});
    converse(*s, steps);
    if (HasFatalFailure()) return;
    RunResult r = s->wait();

    const std::string head =
        "ZEL Controller: " + svc.address() + "\n" + kGuideStart + sending + c.email +
        "\nEnter Email Verification Code: Enter Admin Username: " + "Enter Admin Password: \n" +
        c.tail;
    EXPECT_EQ(r.terminal.find("Adm1n"), std::string::npos) << "the password was echoed";
    auto guide = svc.requests("AdminUserGuide");
    ASSERT_EQ(guide.size(), 1u) << r.describe();
    EXPECT_FALSE(guide[0].has_authorization);
    auto g = guide[0].as<license::Guide::AdminUserGuideRequest>();
    EXPECT_EQ(g.username(), "root");
    EXPECT_EQ(g.password(), "Adm1n pw");
    EXPECT_EQ(g.email(), c.email);
    EXPECT_EQ(g.email_code(), c.code);
    auto sent = svc.requests("EmailSendCode");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].as<license::Common::Email::SendRequest>().email(), c.email);

    if (c.error.empty()) {
      EXPECT_EQ(r.exit_code, 0) << r.describe();
      ASSERT_TRUE(starts_with(r.out, head)) << r.describe();
      EXPECT_TRUE(starts_with(r.out.substr(head.size()), "Total: ")) << r.out;
      // The guide's login replaces the interactive one.
      EXPECT_EQ(r.out.find("License Manager required"), std::string::npos);
      ASSERT_EQ(svc.procedures(),
                (std::vector<std::string>{"CheckIsNeedGuide", "EmailSendCode", "AdminUserGuide",
                                          "UserLogin", "GetLicenseList"}));
      auto login = svc.requests("UserLogin")[0];
      EXPECT_FALSE(login.has_authorization);
      EXPECT_EQ(login.as<license::User::LoginRequest>().username(), "root");
      EXPECT_EQ(login.as<license::User::LoginRequest>().password(), "Adm1n pw");
      EXPECT_EQ(svc.requests("GetLicenseList")[0].authorization, new_token);
      ASSERT_TRUE(r.token_cache.has_value());
      EXPECT_EQ(r.token_cache->content, pair_json(new_token, "refresh-new"));
    } else {
      EXPECT_EQ(r.exit_code, 1) << r.describe();
      EXPECT_EQ(r.out, head);
      EXPECT_TRUE(starts_with(r.err, "Error: " + c.error + "\n")) << r.err;
      EXPECT_TRUE(r.err.ends_with("\n\ncommand failed: " + c.error + "\n")) << r.err;
      EXPECT_TRUE(svc.requests("GetLicenseList").empty());
      EXPECT_FALSE(r.token_cache.has_value());
    }
  }
}

// The service accepts the login, but the token cache cannot be written: the
// gate fails with the write error and nothing is stored.
TEST_F(GateTest, TokenCacheTheUserMayNotWrite) {
  struct Case {
    std::string name;
    std::optional<std::string> cache;  // root's, readable by all; empty: none
  };
  const Case cases[] = {
      {"read-only cache", pair_json(token_expiring_in(-60), "r0")},
      {"no cache in a directory the user may not write", std::nullopt},
  };
  const std::string error = "open /var/run/zelc.token: permission denied";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clear_requests();
    box.remove(kCache);
    if (c.cache) box.write_file(kCache, *c.cache, 0444);

    auto s = start({"license", "list"}, /*as_nobody=*/true);
    ASSERT_TRUE(s);
    converse(*s, {{kLoginPrompts, "alice\n"}, {kPasswordPrompt, "pw\n", true}});
    if (HasFatalFailure()) return;
    RunResult r = s->wait();

    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.out,
              banner() + kLoginPrompts + kPasswordPrompt + "fail to login:  " + error + "\n");
    EXPECT_TRUE(starts_with(r.err, "Error: " + error + "\n")) << r.err;
    EXPECT_EQ(fake.procedures(), (std::vector<std::string>{"CheckIsNeedGuide", "UserLogin"}));
    ASSERT_EQ(r.token_cache.has_value(), c.cache.has_value());
    if (c.cache) {
      EXPECT_EQ(r.token_cache->content, *c.cache);
      EXPECT_EQ(r.token_cache->mode, 0444u);
    }
  }
}

// Ctrl-C at the password prompt ends the program by the signal, and the
// terminal is left as the program found it, echo on.
TEST_F(GateTest, InterruptAtThePasswordPromptRestoresTheTerminal) {
  auto s = start({"license", "list"});
  ASSERT_TRUE(s);
  std::optional<termios> before = s->terminal_settings();
  ASSERT_TRUE(before.has_value());
  ASSERT_NE(before->c_lflag & ECHO, 0u);
  ASSERT_NE(before->c_lflag & ISIG, 0u);
  converse(*s, {{kLoginPrompts, "alice\n"}});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(s->expect(kPasswordPrompt));
  ASSERT_TRUE(echo_turns_off(*s));
  s->send(std::string(1, static_cast<char>(before->c_cc[VINTR])));
  RunResult r = s->wait();

  EXPECT_EQ(r.signal, SIGINT) << r.describe();
  ASSERT_TRUE(r.terminal_settings.has_value());
  EXPECT_TRUE(same_settings(*r.terminal_settings, *before));
  EXPECT_NE(r.terminal_settings->c_lflag & ECHO, 0u);
  EXPECT_EQ(fake.procedures(), std::vector<std::string>{"CheckIsNeedGuide"});
  EXPECT_FALSE(r.token_cache.has_value());
}

}  // namespace
}  // namespace e2e
