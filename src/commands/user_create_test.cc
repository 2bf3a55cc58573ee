// Creating administrators and regular users, run in process against the
// fake service: the verification-code flow (sending, prompting, reading a
// word from standard input) and what reaches the service.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proto/license/message.pb.h"
#include "support/cli_failure.h"
#include "support/cli_harness.h"

namespace {

using license::Common;
using license::User;

const std::string kEmail = "ops@example.com";
// Spells out the address of kEmail, so the two must change together.
const std::string kSending = "Sending verification code to ops@example.com...\n";
const std::string kPrompt = "Enter email verification code: ";

// Takes `args` by value, so the shared kAdmin and kRegular lists stay as they are.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Must stay below kEmail: constants of one file are initialized from top to bottom, and this list
// copies the address.
const std::vector<std::string> kAdmin = {"user",       "create", "admin",      "--email", kEmail,
                                         "--username", "root2",  "--password", "s3cret"};
const std::vector<std::string> kRegular = {"user",       "create", "regular",    "--email", kEmail,
                                           "--username", "kelto",  "--password", "pw"};

// The code request of a create command goes through the public client.
void expect_public_code_request(const FakeService& fake) {
  auto sends = fake.requests("EmailSendCode");
  // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_FALSE(sends[0].has_authorization);
  EXPECT_EQ(sends[0].as<Common::Email::SendRequest>().email(), kEmail);
}

// Whatever the flags, the administrator command sends a code and prompts. The cases vary only what
// is typed and whether --emailCode is given, and compare the code that reaches the service.
TEST(UserCreate, AdminAlwaysSendsACodeAndPrefersTheTypedWord) {
  struct Case {
    std::string name;
    std::vector<std::string> flags;
    // All of standard input; without a final newline the input ends right after the word.
    std::string typed;
    std::string code;  // the email_code sent
  };
  // Blanks, tabs and the carriage return around a word are dropped, and of "w1 w2" only w1 is
  // used. The flag's F1 is sent only when no word is read, and with no flag either the code sent
  // is empty.
  const Case cases[] = {
      {"word typed", {}, "123456\n", "123456"},
      {"word with blanks and CRLF", {}, " \t123456  \r\n", "123456"},
      {"word at end of input", {}, "123456", "123456"},
      {"typed word replaces the flag", {"--emailCode", "F1"}, "123456\n", "123456"},
      {"empty line keeps the flag", {"--emailCode", "F1"}, "\n", "F1"},
      {"end of input keeps the flag", {"--emailCode", "F1"}, "", "F1"},
      {"empty line, no flag", {}, "\n", ""},
      {"end of input, no flag", {}, "", ""},
      {"empty flag, end of input", {"--emailCode", ""}, "", ""},
      {"two words: the first one", {"--emailCode", "F1"}, "w1 w2\n", "w1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliHarness h;
    CliRun r = h.run(with(kAdmin, c.flags), c.typed);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string out = h.banner();
    // The typed word is not part of the captured output, so the success line follows the prompt
    // directly, without a newline between them.
    out += kSending;
    out += kPrompt;
    out += "Admin user created successfully\n";
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
    // The code must be requested before the account is created, and both come after the gate.
    EXPECT_EQ(h.fake.procedures(),
              (std::vector<std::string>{"CheckIsNeedGuide", "EmailSendCode", "CreateAdminUser"}));
    expect_public_code_request(h.fake);
    auto creates = h.fake.requests("CreateAdminUser");
    ASSERT_EQ(creates.size(), 1u);
    // Unlike the code request, the creation carries the cached token.
    EXPECT_TRUE(creates[0].has_authorization);
    EXPECT_EQ(creates[0].authorization, CliHarness::token_expiring_at(h.now + 3600));
    auto m = creates[0].as<User::AdminUser::CreateRequest>();
    // The command leaves is_first unset, which reads back as false.
    EXPECT_FALSE(m.is_first());
    EXPECT_EQ(m.email(), kEmail);
    EXPECT_EQ(m.email_code(), c.code);
    EXPECT_EQ(m.username(), "root2");
    EXPECT_EQ(m.password(), "s3cret");
  }
}

// The regular user command sends a code and prompts only when --emailCode is missing or empty.
TEST(UserCreate, RegularAsksForACodeOnlyWithoutOne) {
  struct Case {
    std::string name;
    std::vector<std::string> flags;
    std::string typed;
    // Decides both whether the sending line and the prompt are expected and whether a code request
    // must be recorded.
    bool prompts;
    std::string code;
  };
  // In the first case a word waits on standard input as well; C9 arriving at the service shows
  // that the word was not used.
  const Case cases[] = {
      {"code by flag", {"--emailCode", "C9"}, "typed\n", false, "C9"},
      {"no flag", {}, "555\n", true, "555"},
      {"no flag, word at end of input", {}, "555", true, "555"},
      {"empty flag is no code", {"--emailCode", ""}, "555\n", true, "555"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliHarness h;
    CliRun r = h.run(with(kRegular, c.flags), c.typed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, h.banner() + (c.prompts ? kSending + kPrompt : "") +
                         "Regular user created successfully\n");
    EXPECT_EQ(r.err, "");
    if (c.prompts) {
      expect_public_code_request(h.fake);
    } else {
      // With the code given by flag, the service is not asked to send one.
      EXPECT_TRUE(h.fake.requests("EmailSendCode").empty());
    }
    auto creates = h.fake.requests("CreateRegularUser");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_TRUE(creates[0].has_authorization);
    auto m = creates[0].as<User::RegularUser::CreateRequest>();
    EXPECT_EQ(m.email(), kEmail);
    EXPECT_EQ(m.email_code(), c.code);
    EXPECT_EQ(m.username(), "kelto");
    EXPECT_EQ(m.password(), "pw");
    // Optional flags not given go out empty.
    EXPECT_EQ(m.real_name(), "");
    EXPECT_EQ(m.phone_number(), "");
    EXPECT_EQ(m.country_code(), "");
  }
}

// Optional values go out as typed, with the plus sign and the inner blank kept, and the extra word
// "stray" is ignored.
TEST(UserCreate, RegularSendsItsOptionalFlags) {
  CliHarness h;
  CliRun r = h.run(with(kRegular, {"--emailCode", "C9", "--realName", "Kel To", "--countryCode",
                                   "+1", "--phoneNumber", "555 0104", "stray"}));
  EXPECT_EQ(r.status, 0) << r.err;
  // at(0) throws when no creation was recorded, which fails the test instead of reading past the
  // end.
  auto m = h.fake.requests("CreateRegularUser").at(0).as<User::RegularUser::CreateRequest>();
  EXPECT_EQ(m.real_name(), "Kel To");
  EXPECT_EQ(m.country_code(), "+1");
  EXPECT_EQ(m.phone_number(), "555 0104");
}

// Without a flag to fall back on, input that the administrator command would accept ends this one
// with an error.
TEST(UserCreate, RegularFailsWhenTheCodeCannotBeRead) {
  struct Case {
    std::string typed;
    std::string reason;
  };
  // Blanks and a carriage return before the newline still make an empty line, so "   \r\n" gives
  // "unexpected newline". Blanks with no newline give "EOF", and a second word gives "expected
  // newline".
  const Case cases[] = {
      {"\n", "unexpected newline"},  {"   \r\n", "unexpected newline"}, {"", "EOF"}, {"  ", "EOF"},
      {"5 6\n", "expected newline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason + " from \"" + c.typed + "\"");
    CliHarness h;
    // kRegular has no --emailCode, so each case gets as far as the prompt.
    CliRun r = h.run(kRegular, c.typed);
    EXPECT_TRUE(failed_with(r, "failed to read email code: " + c.reason));
    std::string out = h.banner();
    out += kSending;
    out += kPrompt;
    EXPECT_EQ(r.out, out);
    // The code was sent, but no account is created.
    expect_public_code_request(h.fake);
    EXPECT_TRUE(h.fake.requests("CreateRegularUser").empty());
  }
}

// Both commands stop at a refused code request, before the prompt and before the creation.
TEST(UserCreate, CodeRequestFailureEndsTheCommandAfterTheSendingLine) {
  for (const auto& args : {kAdmin, kRegular}) {
    SCOPED_TRACE(args[2]);
    CliHarness h;
    // Taken before the run, to show afterwards that the cached tokens were not touched.
    const std::string cache = h.read_token_cache();
    // A text that would be a token error on the authenticated client: the
    // code request is public, so it is only wrapped and the cache stays.
    h.fake.fail("EmailSendCode", 16, "code: 10007, token is invalid or expired");
    // A code is ready on standard input, yet the output checked below ends at the sending line,
    // without the prompt.
    CliRun r = h.run(args, "123\n");
    EXPECT_TRUE(failed_with(r,
                            "failed to send email code: rpc error: code = Unauthenticated desc = "
                            "code: 10007, token is invalid or expired"));
    EXPECT_EQ(r.out, h.banner() + kSending);
    EXPECT_EQ(h.fake.procedures(), (std::vector<std::string>{"CheckIsNeedGuide", "EmailSendCode"}));
    EXPECT_EQ(h.read_token_cache(), cache);
  }
}

// The administrator case goes through the prompt, while the regular one gets its code by flag, so
// the two differ in the output and in the number of codes sent.
TEST(UserCreate, CreationFailuresAreWrapped) {
  struct Case {
    std::vector<std::string> args;
    std::string procedure;
    std::string out;
    std::string wrapper;
    // Code requests expected in all: 1 for the administrator, 0 for the regular user.
    size_t sends;
  };
  const Case cases[] = {
      {kAdmin, "CreateAdminUser", kSending + kPrompt, "failed to create admin user: ", 1},
      {with(kRegular, {"--emailCode", "1"}), "CreateRegularUser", "",
       "failed to create regular user: ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.procedure);
    {
      CliHarness h;
      h.fake.fail(c.procedure, 6, "user exists");
      // Only the administrator command reads this input.
      CliRun r = h.run(c.args, "1\n");
      EXPECT_TRUE(failed_with(r, c.wrapper + "rpc error: code = AlreadyExists desc = user exists"));
      EXPECT_EQ(r.out, h.banner() + c.out);
      // No second code is sent after a failed creation.
      EXPECT_EQ(h.fake.requests("EmailSendCode").size(), c.sends);
    }
    {
      SCOPED_TRACE("token error");
      // A harness of its own, because the token error changes the cache.
      CliHarness h;
      // The same refusal that is only wrapped on a public code request empties the cache here,
      // since the creation uses the authenticated client.
      h.fake.fail(c.procedure, 16, "code: 10007, token is invalid or expired");
      CliRun r = h.run(c.args, "1\n");
      EXPECT_TRUE(failed_with(r, c.wrapper +
                                     "token error [rpc error: code = Unauthenticated desc = code: "
                                     "10007, token is invalid or expired], clearing the cached "
                                     "token"));
      EXPECT_EQ(h.read_token_cache(), R"({"AccessToken":"","RefreshToken":""})");
    }
  }
}

TEST(UserCreate, NoClientNoCodeNoPrompt) {
  // The gate would stop first at such an address; --help=false lets the
  // command itself meet it.
  for (const auto& args : {kAdmin, kRegular}) {
    SCOPED_TRACE(args[2]);
    CliHarness h;
    // The stream is a temporary, so the file is written and closed before the command runs. C++
    // leaves the text \x01 in the file, and YAML's double quotes turn it into the control
    // character that the address parser refuses.
    std::ofstream(h.dir() + "/config/license.conf") << "api:\n  grpc_m: \"127.0.0.1:1\\x01\"\n";
    CliRun r = h.run(with(args, {"--help=false"}), "123\n");
    EXPECT_EQ(r.status, 1);
    // The failure is reported twice on standard error, first after "Error: " and then on a line of
    // its own after "command failed: ".
    EXPECT_EQ(r.err.rfind("Error: did not connect: parse ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\ncommand failed: did not connect: parse "), std::string::npos) << r.err;
    // Only the banner is there, with the raw control character in the address: no sending line and
    // no prompt.
    EXPECT_EQ(r.out, "ZEL Controller: 127.0.0.1:1\x01\n");
  }
}

}  // namespace
