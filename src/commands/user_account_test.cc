// The caller's own account commands, run in process against the fake
// service: what each sends, on which client, and what it prints.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proto/license/message.pb.h"
#include "support/cli_failure.h"
#include "support/cli_harness.h"

namespace {

using license::User;

// What the cache holds once a login is cleared: the file stays, with both tokens empty. A harness
// that starts without a login reads back an empty string instead.
const std::string kEmptyCache = R"({"AccessToken":"","RefreshToken":""})";

// Each case gets its own harness, so the recorded requests and the cache belong to that one run.
// The cases share the checks on output, token and call order, and bring their own check of the
// request's fields.
TEST(UserAccount, CommandsSendTheirFlagsWithTheCachedToken) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string procedure;
    std::function<void(const RecordedRequest&)> check;
    std::string out;
  };
  const Case cases[] = {
      {"change",
       {"user", "password", "change", "--oldPassword", "o ld", "--newPassword", "n\"ew"},
       "ChangeUserPassword",
       [](const RecordedRequest& r) {
         // The space and the double quote must reach the service unchanged.
         auto m = r.as<User::ChangePasswordRequest>();
         EXPECT_EQ(m.old_password(), "o ld");
         EXPECT_EQ(m.new_password(), "n\"ew");
       },
       "Password changed successfully\n"},
      {"change to an empty password",
       {"user", "password", "change", "--oldPassword", "old", "--newPassword", ""},
       "ChangeUserPassword",
       [](const RecordedRequest& r) {
         // An empty value satisfies a required flag and is sent as an empty string.
         auto m = r.as<User::ChangePasswordRequest>();
         EXPECT_EQ(m.old_password(), "old");
         EXPECT_EQ(m.new_password(), "");
       },
       "Password changed successfully\n"},
      {"reset, positional arguments ignored",
       {"user", "password", "reset", "stray", "--accountID", "u-42", "--newPassword", "pw", "x"},
       "AdminUserResetPassword",
       [](const RecordedRequest& r) {
         // The stray words before and after the flags must neither fail the command nor end up in
         // a field.
         auto m = r.as<User::AdminUser::PasswordResetRequest>();
         EXPECT_EQ(m.id(), "u-42");
         EXPECT_EQ(m.password(), "pw");
       },
       "Password reset successfully\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliHarness h;
    // Read before the run, to be compared with the cache afterwards.
    const std::string cache = h.read_token_cache();
    CliRun r = h.run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, h.banner() + c.out);
    EXPECT_EQ(r.err, "");
    // The whole list is compared, so an additional call, or the guide check coming after the
    // command's own call, would fail here.
    EXPECT_EQ(h.fake.procedures(), (std::vector<std::string>{"CheckIsNeedGuide", c.procedure}));
    auto reqs = h.fake.requests(c.procedure);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].has_authorization);
    // The harness starts with a cached token that expires an hour (3600 seconds) after its own
    // clock. The command must send that very token.
    EXPECT_EQ(reqs[0].authorization, CliHarness::token_expiring_at(h.now + 3600));
    c.check(reqs[0]);
    // Neither changes the login.
    EXPECT_EQ(h.read_token_cache(), cache);
  }
}

// An ordinary refusal, unlike a token error, says nothing against the login. The command's prefix
// goes before the call's error, no success line follows the banner, and even a refused logout
// keeps the cached pair.
TEST(UserAccount, RefusedCallsAreWrappedAndLeaveTheCacheAlone) {
  struct Case {
    std::vector<std::string> args;
    std::string procedure;
    std::string wrapper;
  };
  const Case cases[] = {
      {{"user", "logout"}, "UserLogout", "failed to logout: "},
      {{"user", "info"}, "GetUserInfo", "failed to get user info: "},
      {{"user", "password", "change", "--oldPassword", "a", "--newPassword", "b"},
       "ChangeUserPassword",
       "failed to change password: "},
      {{"user", "password", "reset", "--accountID", "a", "--newPassword", "b"},
       "AdminUserResetPassword",
       "failed to reset password: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.procedure);
    CliHarness h;
    const std::string cache = h.read_token_cache();
    // Status code 7 is gRPC's PermissionDenied, the name the expected error text shows.
    h.fake.fail(c.procedure, 7, "not yours");
    CliRun r = h.run(c.args);
    EXPECT_TRUE(failed_with(r, c.wrapper + "rpc error: code = PermissionDenied desc = not yours"));
    EXPECT_EQ(r.out, h.banner());
    EXPECT_EQ(h.read_token_cache(), cache);
  }
}

TEST(UserAccount, TokenErrorClearsTheCache) {
  // The same for every authenticated call; logout is the one where the
  // cleared pair could be mistaken for its own doing, so it shows that its
  // success line is not printed.
  CliHarness h;
  // Status code 16 is Unauthenticated. With this token message the cached pair is dropped, where
  // the refusals with code 7 above leave it in place.
  h.fake.fail("UserLogout", 16, "code: 10007, token is invalid or expired");
  CliRun r = h.run({"user", "logout"});
  EXPECT_TRUE(failed_with(r,
                          "failed to logout: token error [rpc error: code = Unauthenticated desc = "
                          "code: 10007, token is invalid or expired], clearing the cached token"));
  EXPECT_EQ(r.out, h.banner());
  EXPECT_EQ(h.read_token_cache(), kEmptyCache);
}

// Follows a logout through to the next command: the request carries the old token, the cache then
// holds an empty pair, and the command after it is treated as not logged in.
TEST(UserAccount, LogoutClearsThePairAndRewritesTheCache) {
  CliHarness h;
  // Built before the run because the cache no longer holds the token afterwards.
  const std::string token = CliHarness::token_expiring_at(h.now + 3600);
  CliRun r = h.run({"user", "logout", "ignored"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, h.banner() + "Logout successful\n");
  EXPECT_EQ(r.err, "");
  auto reqs = h.fake.requests("UserLogout");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].authorization, token);
  EXPECT_EQ(h.read_token_cache(), kEmptyCache);

  // The next command finds nobody logged in and asks for a login before it
  // reaches the service's GetUserInfo.
  h.fake.clear_requests();
  // The only input is a bare newline, so the username prompt gets an empty answer and the login
  // fails there, before any password is asked for.
  r = h.run({"user", "info"}, "\n");
  EXPECT_EQ(r.out, h.banner() +
                       "License Manager required user login to use\n"
                       "Please Enter Your username: \n"
                       "fail to login:  unexpected newline\n");
  EXPECT_TRUE(failed_with(r, "unexpected newline"));
  EXPECT_TRUE(h.fake.requests("GetUserInfo").empty());
}

// The expected texts are written out in full, so a change in labels, order or line ends shows up.
// They also fix that the role stays a number and the time is not converted.
TEST(UserAccount, InfoPrintsSevenLinesInItsOwnOrder) {
  struct Case {
    std::string name;
    std::string id, username, email, real_name, phone, create_time;
    int role;
    std::string out;
  };
  // The lowest role is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int,
  // and its negation would have a wider type.
  const Case cases[] = {
      {"all fields", "u-1", "kelto", "k@example.com", "Kel To", "5550104477",
       "2025-03-01T12:00:00Z", 1,
       "ID: u-1\nUsername: kelto\nEmail: k@example.com\nRole: 1\nReal Name: Kel To\n"
       "Phone Number: 5550104477\nCreate Time: 2025-03-01T12:00:00Z\n"},
      {"empty fields and role zero", "", "", "", "", "", "", 0,
       "ID: \nUsername: \nEmail: \nRole: 0\nReal Name: \nPhone Number: \nCreate Time: \n"},
      {"negative role, time not reformatted", "u-2", "b", "e", "", "",
       "2025-03-01T12:00:00.5+02:00", -7,
       "ID: u-2\nUsername: b\nEmail: e\nRole: -7\nReal Name: \nPhone Number: \n"
       "Create Time: 2025-03-01T12:00:00.5+02:00\n"},
      {"most negative role", "x", "y", "z", "r", "p", "not a time", -2147483647 - 1,
       "ID: x\nUsername: y\nEmail: z\nRole: -2147483648\nReal Name: r\nPhone Number: p\n"
       "Create Time: not a time\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliHarness h;
    User::UserInfoResponse info;
    info.set_id(c.id);
    info.set_username(c.username);
    info.set_email(c.email);
    info.set_user_role(c.role);
    info.set_real_name(c.real_name);
    info.set_phone_number(c.phone);
    info.set_create_time(c.create_time);
    // The reply has to be in place before the run, which makes the call.
    h.fake.reply("GetUserInfo", info);
    CliRun r = h.run({"user", "info"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, h.banner() + c.out);
    auto reqs = h.fake.requests("GetUserInfo");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].has_authorization);
  }
}

// Login must work without a usable token, so it sends no authorization even though this harness
// has one cached. Success prints nothing after the banner.
TEST(UserAccount, LoginReplacesTheCachedPairThroughThePublicClient) {
  CliHarness h;  // already logged in: the gate does not matter here
  User::LoginResponse resp;
  resp.set_access_token("new-access");
  resp.set_refresh_token("new-refresh");
  h.fake.reply("UserLogin", resp);
  CliRun r = h.run({"user", "login", "--username", "kelto", "--password", "p w"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, h.banner());
  // UserLogin is the only call: the guide check that comes before the other commands is not made
  // for a login.
  EXPECT_EQ(h.fake.procedures(), std::vector<std::string>{"UserLogin"});
  auto req = h.fake.requests("UserLogin").at(0);
  EXPECT_FALSE(req.has_authorization);
  EXPECT_EQ(req.as<User::LoginRequest>().username(), "kelto");
  EXPECT_EQ(req.as<User::LoginRequest>().password(), "p w");
  // Both tokens must be replaced; keeping the old refresh token would leave a mixed pair.
  EXPECT_EQ(h.read_token_cache(), R"({"AccessToken":"new-access","RefreshToken":"new-refresh"})");
}

TEST(UserAccount, LoginFailuresLeaveTheCacheAlone) {
  {
    SCOPED_TRACE("refused: the call's error unwrapped");
    // Starts without a cached login, so the cache must still read as empty after the refusal.
    CliHarness h(false);
    h.fake.fail("UserLogin", 16, "bad credentials");
    CliRun r = h.run({"user", "login", "--username", "u", "--password", "p"});
    EXPECT_TRUE(failed_with(r, "rpc error: code = Unauthenticated desc = bad credentials"));
    EXPECT_EQ(r.out, h.banner());
    EXPECT_EQ(h.read_token_cache(), "");
  }
  {
    SCOPED_TRACE("a missing flag: no gate, no request, no prompt");
    CliHarness h(false);
    // The input is there to be left unread: if the missing password were prompted for, "typed"
    // would answer it and the command would go on to send a request.
    CliRun r = h.run({"user", "login", "--username", "u"}, "typed\n");
    EXPECT_TRUE(failed_with(r, R"(required flag(s) "password" not set)"));
    EXPECT_EQ(r.out, h.banner());
    EXPECT_TRUE(h.fake.requests().empty());
  }
}

}  // namespace
