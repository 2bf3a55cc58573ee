// The login gate driven through the whole front end in process. Standard
// input here is a byte string, not a terminal, so every path that reaches a
// password read ends there with the system's "bad file descriptor"; the
// terminal paths are covered end to end in tests/e2e/gate_test.cc.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proto/license/message.pb.h"
#include "support/cli_harness.h"

namespace {

const std::string kLoginPrompts =
    "License Manager required user login to use\n"
    "Please Enter Your username: \n";
const std::string kPasswordPrompt = "Please Enter Your password: \n";
const std::string kNoTerminal = "bad file descriptor";

void need_guide(FakeService& fake) {
  license::Guide::CheckResponse check;
  check.set_need_guide(true);
  fake.reply("CheckIsNeedGuide", check);
}

// The framework's report of a failed command, up to the usage text.
std::string error_line(const std::string& message) { return "Error: " + message + "\n"; }

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// An address where nothing listens: a port the kernel gave us, then closed.
std::string closed_address() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  ::close(fd);
  return "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

void point_config_at(const CliHarness& h, const std::string& address) {
  std::ofstream(h.dir() + "/config/license.conf", std::ios::trunc)
      << "api:\n  grpc_m: \"" << address << "\"\n";
}

// With nobody logged in and a service that would fail the guide check,
// these commands still get through: the gate has nothing to do for them.
TEST(GateSkip, CommandsTheGateLeavesAlone) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> procedures;
  };
  const Case cases[] = {
      {{"user", "login", "--username", "a", "--password", "p"}, 0, {"UserLogin"}},
      // Missing flags of `user login` are reported without any request.
      {{"user", "login", "--username", "a"}, 1, {}},
      {{"help"}, 0, {}},
      {{"help", "license", "list"}, 0, {}},
      {{"completion"}, 0, {}},
      {{"completion", "bash"}, 0, {}},
      {{"completion", "fish", "--no-descriptions"}, 0, {}},
      // A help flag on the line, even false, skips the gate; the listing
      // runs with whatever is cached (nothing here).
      {{"license", "list", "--help=false"}, 0, {"GetLicenseList"}},
      {{"license", "list", "--page", "2", "--help=false"}, 0, {"GetLicenseList"}},
      // Groups show their help; the gate is never called.
      {{"license"}, 0, {}},
      {{"user", "password"}, 0, {}},
      {{"license", "config", "default"}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CliHarness h(/*logged_in=*/false);
    h.fake.fail("CheckIsNeedGuide", 14, "guide check must not happen");
    CliRun r = h.run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(h.fake.procedures(), c.procedures);
    EXPECT_EQ(r.out.find("License Manager required"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("fail to login"), std::string::npos) << r.out;
    for (const RecordedRequest& req : h.fake.requests("GetLicenseList")) {
      EXPECT_TRUE(req.has_authorization);
      EXPECT_EQ(req.authorization, "");
    }
  }
}

TEST(GateSkip, UserLoginMissingPasswordIsAFlagError) {
  CliHarness h(/*logged_in=*/false);
  CliRun r = h.run({"user", "login", "--username", "a"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, h.banner());
  const std::string msg = "required flag(s) \"password\" not set";
  EXPECT_EQ(r.err.rfind(error_line(msg) + "Usage:\n  permitctl user login [flags]\n", 0), 0u)
      << r.err;
  EXPECT_TRUE(ends_with(r.err, "\ncommand failed: " + msg + "\n")) << r.err;
  EXPECT_TRUE(h.fake.requests().empty());
}

// The guide check is made on every gated run, so an unreachable service
// stops the command whatever is cached, and before any prompt.
TEST(Gate, UnreachableServiceFailsAtTheGuideCheck) {
  for (bool logged_in : {true, false}) {
    SCOPED_TRACE(logged_in ? "fresh token" : "no token");
    CliHarness h(logged_in);
    const std::string cache = h.read_token_cache();
    const std::string address = closed_address();
    point_config_at(h, address);
    CliRun r = h.run({"license", "list"}, "alice\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ZEL Controller: " + address + "\n");
    const std::string prefix =
        "Error: failed to check guide status: rpc error: code = Unavailable desc = ";
    EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    EXPECT_GT(r.err.find('\n'), prefix.size()) << "the connection failure is not described";
    EXPECT_EQ(h.read_token_cache(), cache);
  }
}

// A target the client cannot parse: the gate's own client and the one of
// the login each report it in their own words.
TEST(Gate, ClientThatCannotBeBuilt) {
  const std::string cause =
      R"(did not connect: parse "127.0.0.1:20088%zz": invalid URL escape "%zz")";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"license", "list"}, "failed to init client: " + cause},
      {{"user", "login", "--username", "a", "--password", "p"},
       "grpc Call failed with error: " + cause},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CliHarness h(/*logged_in=*/false);
    point_config_at(h, "127.0.0.1:20088%zz");
    CliRun r = h.run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ZEL Controller: 127.0.0.1:20088%zz\n");
    EXPECT_EQ(r.err.rfind(error_line(c.message), 0), 0u) << r.err;
    EXPECT_TRUE(ends_with(r.err, "command failed: " + c.message + "\n")) << r.err;
  }
}

// Which cached tokens let the command run at once, and which make the gate
// ask for a login. One guide check comes first either way.
TEST(Gate, TokenFreshnessDecidesTheLogin) {
  struct Case {
    std::string name;
    std::optional<std::int64_t> exp_from_now;  // empty: no token cache at all
    bool fresh;
  };
  const Case cases[] = {
      {"expires next second", 1, true},
      {"expires this second", 0, false},
      {"expired", -1, false},
      {"no token cache", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliHarness h(/*logged_in=*/false);
    std::string token;
    if (c.exp_from_now) {
      token = CliHarness::token_expiring_at(h.now + *c.exp_from_now);
      h.cache_tokens(token, "r0");
    }
    const std::string cache_before = h.read_token_cache();
    CliRun r = h.run({"license", "list"}, "alice\n");
    auto reqs = h.fake.requests();
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs[0].procedure, "CheckIsNeedGuide");
    EXPECT_FALSE(reqs[0].has_authorization);
    if (c.fresh) {
      EXPECT_EQ(r.status, 0) << r.err;
      ASSERT_EQ(h.fake.procedures(),
                (std::vector<std::string>{"CheckIsNeedGuide", "GetLicenseList"}));
      EXPECT_EQ(reqs[1].authorization, token);
      EXPECT_EQ(r.out.find("License Manager required"), std::string::npos) << r.out;
    } else {
      // The login ran as far as a byte stream lets it: the password read.
      EXPECT_EQ(r.status, 1);
      std::string out = h.banner();
      out += kLoginPrompts;
      out += kPasswordPrompt;
      out += "fail to login:  ";
      out += kNoTerminal;
      out += "\n";
      EXPECT_EQ(r.out, out);
      std::string err = error_line(kNoTerminal);
      err += "Usage:\n  permitctl license list";
      EXPECT_EQ(r.err.rfind(err, 0), 0u) << r.err;
      EXPECT_EQ(h.fake.procedures(), std::vector<std::string>{"CheckIsNeedGuide"});
      EXPECT_EQ(h.read_token_cache(), cache_before);
    }
  }
}

// The user-name read of the login: its failures end the gate unchanged,
// after the "fail to login: " line, and the command does not run.
TEST(Gate, UserNameReadFailures) {
  struct Case {
    std::string typed;
    std::string error;
  };
  const Case cases[] = {
      {"\n", "unexpected newline"},
      {"\r\n", "unexpected newline"},
      {"", "EOF"},
      {"   ", "EOF"},
      {"alice bob\n", "expected newline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    CliHarness h(/*logged_in=*/false);
    CliRun r = h.run({"license", "list"}, c.typed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, h.banner() + kLoginPrompts + "fail to login:  " + c.error + "\n");
    EXPECT_EQ(r.err.rfind(error_line(c.error), 0), 0u) << r.err;
    EXPECT_TRUE(ends_with(r.err, "\n\ncommand failed: " + c.error + "\n")) << r.err;
    EXPECT_EQ(h.fake.procedures(), std::vector<std::string>{"CheckIsNeedGuide"});
  }
}

// The first-run setup guide up to its password read, which a byte stream
// cannot answer: the word reads, the code request, and the guide's own
// failures. The guide runs whatever token is cached.
TEST(Guide, UpToThePasswordRead) {
  const std::string start = "Starting Setup Guide...\nEnter Admin Email: ";
  const std::string rest =
      "Enter Email Verification Code: Enter Admin Username: Enter Admin Password: \n";
  struct Case {
    std::string name;
    std::string typed;
    int send_fails = 0;  // status code for EmailSendCode, 0: it succeeds
    std::string email;   // the address the code is requested for
    std::string out;     // after the banner
    std::string error;
  };
  const Case cases[] = {
      {"all answered", "a@b.c\n123456\nadmin\n", 0, "a@b.c",
       start + "Email verification code is sending to:  a@b.c\n" + rest, kNoTerminal},
      {"empty e-mail line", "\n123456\nadmin\n", 0, "",
       start + "Email verification code is sending to:  \n" + rest, kNoTerminal},
      {"no input at all", "", 0, "", start + "Email verification code is sending to:  \n" + rest,
       kNoTerminal},
      {"code refused", "a@b.c\n123456\nadmin\n", 3, "a@b.c",
       start + "Email verification code is sending to:  a@b.c\n" +
           "Failed to send code: rpc error: code = InvalidArgument desc = no such mailbox\n",
       "rpc error: code = InvalidArgument desc = no such mailbox"},
      {"empty address refused", "\n", 3, "",
       start + "Email verification code is sending to:  \n" +
           "Failed to send code: rpc error: code = InvalidArgument desc = no such mailbox\n",
       "rpc error: code = InvalidArgument desc = no such mailbox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliHarness h;
    const std::string cache = h.read_token_cache();
    need_guide(h.fake);
    if (c.send_fails != 0) h.fake.fail("EmailSendCode", c.send_fails, "no such mailbox");
    CliRun r = h.run({"license", "list"}, c.typed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, h.banner() + c.out);
    EXPECT_EQ(r.err.rfind(error_line(c.error), 0), 0u) << r.err;
    EXPECT_TRUE(ends_with(r.err, "\n\ncommand failed: " + c.error + "\n")) << r.err;
    EXPECT_EQ(h.fake.procedures(), (std::vector<std::string>{"CheckIsNeedGuide", "EmailSendCode"}));
    auto sent = h.fake.requests("EmailSendCode");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].has_authorization);
    EXPECT_EQ(sent[0].as<license::Common::Email::SendRequest>().email(), c.email);
    EXPECT_EQ(h.read_token_cache(), cache);
  }
}

TEST(UserLogin, StoresThePairAndPrintsNothing) {
  struct Case {
    std::vector<std::string> flags;
    std::string username, password;
  };
  const Case cases[] = {
      {{"--username", "kelto", "--password", "p w\"x"}, "kelto", "p w\"x"},
      {{"--username=", "--password="}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    CliHarness h;  // a valid pair is cached already; it is replaced
    license::User::LoginResponse resp;
    resp.set_access_token("new-access");
    resp.set_refresh_token("new-refresh");
    resp.set_user_role(1);
    h.fake.reply("UserLogin", resp);
    std::vector<std::string> args{"user", "login"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    CliRun r = h.run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, h.banner());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(h.read_token_cache(), R"({"AccessToken":"new-access","RefreshToken":"new-refresh"})");
    auto reqs = h.fake.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].procedure, "UserLogin");
    EXPECT_FALSE(reqs[0].has_authorization);
    auto req = reqs[0].as<license::User::LoginRequest>();
    EXPECT_EQ(req.username(), c.username);
    EXPECT_EQ(req.password(), c.password);
  }
}

// A refused login comes back as the call's own error; the public client
// never applies the token-error rule, so the cache stays as it was.
TEST(UserLogin, RefusalIsReturnedUnwrapped) {
  for (const char* message : {"wrong password", "code: 10007 wrong password"}) {
    SCOPED_TRACE(message);
    CliHarness h;
    const std::string cache = h.read_token_cache();
    h.fake.fail("UserLogin", 16, message);
    CliRun r = h.run({"user", "login", "--username", "a", "--password", "b"});
    const std::string msg = std::string("rpc error: code = Unauthenticated desc = ") + message;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, h.banner());
    EXPECT_EQ(r.err.rfind(error_line(msg) + "Usage:\n  permitctl user login [flags]\n", 0), 0u)
        << r.err;
    EXPECT_TRUE(ends_with(r.err, "\n\ncommand failed: " + msg + "\n")) << r.err;
    EXPECT_EQ(h.read_token_cache(), cache);
  }
}

// The command's call is refused for its token: the pair is cleared in the
// cache, and the next run asks for a login.
TEST(TokenError, ClearsTheCacheOnlyForTheTokenError) {
  struct Case {
    std::string desc;
    bool clears;
  };
  const Case cases[] = {
      {"code: 10007 token expired", true},
      {"code: 100071 longer code", true},
      {"code: 10007 cannot find the token", false},
      {"code: 10006 something else", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desc);
    CliHarness h;
    const std::string cache = h.read_token_cache();
    h.fake.fail("GetLicenseList", 16, c.desc);
    CliRun r = h.run({"license", "list"});
    const std::string call_error = "rpc error: code = Unauthenticated desc = " + c.desc;
    const std::string msg =
        "failed to list licenses: " +
        (c.clears ? "token error [" + call_error + "], clearing the cached token" : call_error);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, h.banner());
    EXPECT_EQ(r.err.rfind(error_line(msg), 0), 0u) << r.err;
    EXPECT_TRUE(ends_with(r.err, "\n\ncommand failed: " + msg + "\n")) << r.err;
    EXPECT_EQ(h.read_token_cache(), c.clears ? R"({"AccessToken":"","RefreshToken":""})" : cache);

    h.fake.clear_requests();
    CliRun next = h.run({"license", "list"}, "\n");
    if (c.clears) {
      EXPECT_EQ(next.out, h.banner() + kLoginPrompts + "fail to login:  unexpected newline\n");
    } else {
      EXPECT_EQ(next.out.find("License Manager required"), std::string::npos) << next.out;
    }
  }
}

}  // namespace
