// The `user` commands from the outside: the built program in its sandbox,
// talking to the fake service of the test process or to permitd, with
// verification codes typed at a real pseudo-terminal.

#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proto/license/message.pb.h"
#include "support/cli_harness.h"
#include "support/fake_service.h"
#include "support/permitd_service.h"
#include "support/process_runner.h"
#include "util/display_time.h"

namespace e2e {
namespace {

const std::string kEmptyCache = R"({"AccessToken":"","RefreshToken":""})";

SeedFile config_for(const std::string& address) {
  return {"config/license.conf", "api:\n  grpc_m: " + address + "\n"};
}

std::string cache_of(const std::string& access) {
  return R"({"AccessToken":")" + access + R"(","RefreshToken":"r-1"})";
}

// A token the real clock of the run still finds fresh.
std::string fresh_token() { return CliHarness::token_expiring_at(std::time(nullptr) + 3600); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

class UserE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = sandbox_unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(box.error(), "");
  }

  Sandbox box;
};

TEST_F(UserE2E, CreateCommandsUseTheCodeTypedAtTheTerminal) {
  struct Case {
    std::string kind;
    std::string procedure;
    std::string success;
  };
  const Case cases[] = {
      {"admin", "CreateAdminUser", "Admin user created successfully\n"},
      {"regular", "CreateRegularUser", "Regular user created successfully\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    FakeService fake;
    Sandbox fresh;
    RunOptions o;
    o.args = {"user",       "create", c.kind,       "--email", "ops@example.com",
              "--username", "kelto",  "--password", "pw"};
    o.terminal = true;
    o.files = {config_for(fake.address()), {"/var/run/zelc.token", cache_of(fresh_token()), 0600}};
    auto s = fresh.start(o);
    ASSERT_TRUE(s);
    // The prompt is on screen before anything is typed.
    ASSERT_TRUE(s->expect("Enter email verification code: "));
    s->send("4711\n");
    RunResult r = s->wait();
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "ZEL Controller: " + fake.address() +
                         "\nSending verification code to ops@example.com...\n"
                         "Enter email verification code: " +
                         c.success);
    EXPECT_EQ(fake.requests("EmailSendCode").size(), 1u);
    auto creates = fake.requests(c.procedure);
    ASSERT_EQ(creates.size(), 1u);
    if (c.kind == "admin") {
      EXPECT_EQ(creates[0].as<license::User::AdminUser::CreateRequest>().email_code(), "4711");
    } else {
      EXPECT_EQ(creates[0].as<license::User::RegularUser::CreateRequest>().email_code(), "4711");
    }
  }
}

TEST_F(UserE2E, LogoutWithAnUnwritableCacheStillSucceeds) {
  FakeService fake;
  const std::string token = fresh_token();
  RunOptions o;
  o.args = {"user", "logout"};
  o.as_nobody = true;
  // Readable by nobody, writable by root alone; nobody cannot make a new
  // file beside it either.
  o.files = {config_for(fake.address()), {"/var/run/zelc.token", cache_of(token), 0644}};
  RunResult r = box.run(o);
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out, "ZEL Controller: " + fake.address() +
                       "\nfailed to write config: open /var/run/zelc.token: permission denied\n"
                       "Logout successful\n");
  EXPECT_EQ(r.err, "");
  auto logouts = fake.requests("UserLogout");
  ASSERT_EQ(logouts.size(), 1u);
  EXPECT_EQ(logouts[0].authorization, token);
  ASSERT_TRUE(r.token_cache);
  EXPECT_EQ(r.token_cache->content, cache_of(token));
}

// A whole administration session against the stand-in service: first-run
// setup, then each user command in turn, with the codes permitd shows.
class UserAgainstPermitd : public UserE2E {
 protected:
  void SetUp() override {
    UserE2E::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(service.ok());
    box.write_file("config/license.conf", service.config());
  }

  RunResult ctl(const std::vector<std::string>& args) {
    RunOptions o;
    o.args = args;
    return box.run(o);
  }

  PermitdService service;
};

TEST_F(UserAgainstPermitd, AdministrationSession) {
  // First run: the gate's setup guide creates the administrator and logs in,
  // then `user info` shows the new account.
  {
    RunResult r =
        service.setup_admin(box, {"user", "info"}, "admin@example.com", "admin", "Adm1n-pass");
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    const std::string guide =
        service.banner() +
        "Starting Setup Guide...\n"
        "Enter Admin Email: Email verification code is sending to:  admin@example.com\n"
        "Enter Email Verification Code: Enter Admin Username: Enter Admin Password: \n"
        "\nAdmin user created successfully. Proceeding to login...\n";
    ASSERT_EQ(r.out.substr(0, guide.size()), guide);
    auto info = lines_of(r.out.substr(guide.size()));
    ASSERT_EQ(info.size(), 7u) << r.out;
    EXPECT_EQ(info[0].rfind("ID: ", 0), 0u);
    EXPECT_GT(info[0].size(), 4u);
    EXPECT_EQ(info[1], "Username: admin");
    EXPECT_EQ(info[2], "Email: admin@example.com");
    EXPECT_EQ(info[3], "Role: 1");
    EXPECT_EQ(info[4], "Real Name: ");
    EXPECT_EQ(info[5], "Phone Number: ");
    ASSERT_EQ(info[6].rfind("Create Time: ", 0), 0u);
    // Shown as the service sent it, not as display time.
    EXPECT_TRUE(parse_rfc3339(info[6].substr(13))) << info[6];
  }

  RunResult r = ctl({"user", "email", "send", "--email", "reg@example.com"});
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out, service.banner() + "Email code sent to reg@example.com successfully\n");
  const std::string code = service.code_for("reg@example.com");
  ASSERT_FALSE(code.empty());

  r = ctl({"user", "create", "regular", "--email", "reg@example.com", "--emailCode", code,
           "--username", "reg1", "--password", "Reg-pass", "--realName", "Reg-One"});
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out, service.banner() + "Regular user created successfully\n");

  // The one regular user's row, as words: id, name, e-mail, role, real name,
  // phone, and the creation time's date and time.
  auto listed_row = [&]() -> std::vector<std::string> {
    RunResult l = ctl({"user", "list", "regular"});
    EXPECT_EQ(l.exit_code, 0) << l.describe();
    auto lines = lines_of(l.out);
    if (lines.size() != 4 || lines[1] != "Total: 1") {
      ADD_FAILURE() << l.out;
      return {};
    }
    EXPECT_EQ(words_of(lines[2]),
              (std::vector<std::string>{"ID", "Username", "Email", "Role", "RealName",
                                        "PhoneNumber", "CreateTime"}));
    return words_of(lines[3]);
  };
  auto row = listed_row();
  ASSERT_EQ(row.size(), 8u);
  const std::string id = row[0];
  EXPECT_EQ(std::vector<std::string>(row.begin() + 1, row.begin() + 6),
            (std::vector<std::string>{"reg1", "reg@example.com", "2", "Reg-One", "-"}));

  // An update without --realName keeps it: every field is sent, and the
  // service reads an empty one as not given.
  r = ctl({"user", "update", "regular", "--accountID", id, "--phoneNumber", "5550104477",
           "--countryCode", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out, service.banner() + "Regular user updated successfully\n");
  row = listed_row();
  ASSERT_EQ(row.size(), 8u);
  EXPECT_EQ(
      std::vector<std::string>(row.begin(), row.begin() + 6),
      (std::vector<std::string>{id, "reg1", "reg@example.com", "2", "Reg-One", "5550104477"}));

  r = ctl({"user", "delete", "regular", "--accountID", id});
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out, service.banner() + "Regular user deleted successfully\n");
  r = ctl({"user", "list", "regular"});
  EXPECT_EQ(r.out, service.banner() +
                       "Total: 0\nID  Username  Email  Role  RealName  PhoneNumber  CreateTime\n");

  r = ctl(
      {"user", "password", "change", "--oldPassword", "Adm1n-pass", "--newPassword", "N3w-pass"});
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out, service.banner() + "Password changed successfully\n");

  // The new password ended the session begun with the old one.
  r = ctl({"user", "logout"});
  ASSERT_EQ(r.exit_code, 1) << r.describe();
  EXPECT_NE(r.err.find("failed to logout: token error [rpc error: code = Unauthenticated"),
            std::string::npos)
      << r.err;
  ASSERT_TRUE(r.token_cache);
  EXPECT_EQ(r.token_cache->content, kEmptyCache);

  // Logging in again takes the new password.
  r = ctl({"user", "login", "--username", "admin", "--password", "Adm1n-pass"});
  EXPECT_EQ(r.exit_code, 1) << r.describe();
  r = ctl({"user", "login", "--username", "admin", "--password", "N3w-pass"});
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out, service.banner());
  ASSERT_TRUE(r.token_cache);
  EXPECT_NE(r.token_cache->content, kEmptyCache);
  r = ctl({"user", "info"});
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_NE(r.out.find("\nUsername: admin\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace e2e
