// The built program against a service, a configuration and surroundings
// that do not play fair: text made to drive the terminal, long reasons and
// headers, proxy settings, closed standard streams, a reader of standard
// output that has gone, and hang-up or quit signals at the password prompt.

#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "proto/license/message.pb.h"
#include "support/cli_harness.h"
#include "support/compressing_service.h"
#include "support/connect_proxy.h"
#include "support/fake_service.h"
#include "support/padded_header_service.h"
#include "support/process_runner.h"
#include "support/raw_grpc_service.h"

namespace e2e {
namespace {

constexpr const char* kCache = "/var/run/zelc.token";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // no bounds on time or memory
#else
constexpr bool kSanitized = false;
#endif

std::string pair_json(const std::string& access) {
  return R"({"AccessToken":")" + access + R"(","RefreshToken":"r"})";
}

std::string fresh_token() {
  return CliHarness::token_expiring_at(static_cast<std::int64_t>(std::time(nullptr)) + 3600);
}

SeedFile config_for(const std::string& address) {
  return {"config/license.conf", "api:\n  grpc_m: \"" + address + "\"\n"};
}

class HostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = sandbox_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }

  // A run against `address` with a fresh token cached.
  RunOptions logged_in(const std::string& address, std::vector<std::string> args) {
    RunOptions o;
    o.args = std::move(args);
    o.files = {config_for(address), {kCache, pair_json(fresh_token()), 0600}};
    return o;
  }

  FakeService fake;
};

TEST_F(HostileTest, ControlCharactersFromOutsideAreShownEscaped) {
  license::User::UserInfoResponse info;
  info.set_id("i\x1b]52;c;aGk=\x07");        // a clipboard write
  info.set_username("bob\x1b]0;pwned\x07");  // a window title
  info.set_email("e\x1b[2J");                // a screen clear
  info.set_real_name("ok\rfake\b\x7f");
  info.set_phone_number(
      "\xc2\x9b"
      "2J\ttab");                             // a C1 control; the tab stays
  info.set_create_time("caf\xc3\xa9 \\x1b");  // normal text, a backslash included
  fake.reply("GetUserInfo", info);
  RunResult r = run_permitctl(logged_in(fake.address(), {"user", "info"}));
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out, "ZEL Controller: " + fake.address() +
                       "\nID: i\\x1b]52;c;aGk=\\x07\nUsername: bob\\x1b]0;pwned\\x07\n"
                       "Email: e\\x1b[2J\nRole: 0\nReal Name: ok\\x0dfake\\x08\\x7f\n"
                       "Phone Number: \\u009b2J\ttab\nCreate Time: caf\xc3\xa9 \\x1b\n");

  // A status message, on standard error.
  fake.fail("GetUserInfo", 9, "no\x1b[2J\x1b]0;x\x07 way\r\xc2\x85");
  r = run_permitctl(logged_in(fake.address(), {"user", "info"}));
  EXPECT_EQ(r.exit_code, 1) << r.describe();
  EXPECT_NE(r.err.find("desc = no\\x1b[2J\\x1b]0;x\\x07 way\\x0d\\u0085\n"), std::string::npos)
      << r.err;

  // Reply fields in a table: whatever the table does with widths, no
  // control character reaches the terminal.
  license::License::ListFilterResponse list;
  list.set_total(1);
  list.add_licenses()->set_license_key("K\x1b[31mRED\x1b[0m");
  fake.reply("GetLicenseList", list);
  r = run_permitctl(logged_in(fake.address(), {"license", "list"}));
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_NE(r.out.find("K\\x1b[31mRED\\x1b[0m"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;

  // A value of the configuration, in the banner.
  RunOptions o;
  o.args = {"license", "--help"};
  o.files = {{"config/license.conf", "api:\n  grpc_m: \"h\\e]0;title\\a:1\"\n"}};
  r = run_permitctl(o);
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "ZEL Controller: h\\x1b]0;title\\x07:1\n");
}

TEST_F(HostileTest, LongReasonsAndHeadersArriveWhole) {
  struct Case {
    const char* name;
    std::string message;
  };
  std::string cjk;
  for (int i = 0; i < 900; ++i) cjk += "\xe6\x97\xa5";  // 8,100 bytes once percent-encoded
  const Case cases[] = {
      {"9,000 bytes", std::string(9000, 'r')},
      {"900 CJK characters", cjk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.fail("GetLicenseList", 9, c.message);
    RunResult r = run_permitctl(logged_in(fake.address(), {"license", "list"}));
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_NE(r.err.find("command failed: failed to list licenses: rpc error: code = "
                         "FailedPrecondition desc = " +
                         c.message + "\n"),
              std::string::npos)
        << r.err.substr(0, 300);
  }

  // The token-error rule sees the whole long message too.
  fake.fail("GetLicenseList", 16, std::string(9000, 'x') + " code: 10007 token expired");
  RunOptions o = logged_in(fake.address(), {"license", "list"});
  RunResult r = run_permitctl(o);
  EXPECT_EQ(r.exit_code, 1) << r.describe();
  EXPECT_NE(r.err.find("code: 10007 token expired], clearing the cached token"), std::string::npos)
      << r.err.substr(0, 300);
  ASSERT_TRUE(r.token_cache.has_value());
  EXPECT_EQ(r.token_cache->content, R"({"AccessToken":"","RefreshToken":""})");

  // A successful reply with a 9,000-byte header.
  PaddedHeaderService padded(9000);
  r = run_permitctl(logged_in(padded.address(), {"license", "list"}));
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out.rfind("ZEL Controller: " + padded.address() + "\nTotal: 0 (page 0, size 0)\n", 0),
            0u)
      << r.out;
  EXPECT_EQ(padded.calls(), 2);  // the gate's check and the list
}

TEST_F(HostileTest, LoopbackTrafficNeverGoesThroughAProxy) {
  ConnectProxy proxy;
  ASSERT_FALSE(proxy.url().empty());
  const std::string port = fake.address().substr(fake.address().rfind(':') + 1);
  for (const char* variable : {"http_proxy", "https_proxy", "grpc_proxy"}) {
    for (const std::string& host : {std::string("127.0.0.1"), std::string("localhost")}) {
      SCOPED_TRACE(std::string(variable) + " " + host);
      fake.clear_requests();
      RunOptions o = logged_in(host + ":" + port, {"license", "list"});
      o.env = {{variable, proxy.url()}};
      RunResult r = run_permitctl(o);
      EXPECT_EQ(r.exit_code, 0) << r.describe();
      EXPECT_EQ(fake.requests("GetLicenseList").size(), 1u);
    }
  }
  EXPECT_TRUE(proxy.request_lines().empty());

  // Any other target keeps the usual proxy handling: the call goes to the
  // proxy (which refuses it) unless no_proxy names the host.
  RunOptions o = logged_in("license.example:20088", {"license", "list"});
  o.env = {{"grpc_proxy", proxy.url()}};
  RunResult r = run_permitctl(o);
  EXPECT_EQ(r.exit_code, 1) << r.describe();
  ASSERT_EQ(proxy.request_lines().size(), 1u) << r.describe();
  EXPECT_EQ(proxy.request_lines()[0].rfind("CONNECT license.example:20088 HTTP/", 0), 0u)
      << proxy.request_lines()[0];
}

// A proxy from the environment carries the calls to a service elsewhere:
// the tunnel is asked for by the service's name, with the credentials of
// the proxy's address, and no_proxy names hosts that are reached directly.
TEST_F(HostileTest, AProxyFromTheEnvironmentCarriesTheCalls) {
  const std::string port = fake.address().substr(fake.address().rfind(':') + 1);
  ConnectProxy proxy(std::stoi(port));
  ASSERT_FALSE(proxy.url().empty());
  const std::string with_credentials = "http://user:pass@" + proxy.url().substr(7);
  RunOptions o = logged_in("license.example:20088", {"license", "list"});
  o.env = {{"https_proxy", with_credentials}};
  RunResult r = run_permitctl(o);
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(fake.requests("GetLicenseList").size(), 1u);
  const std::vector<std::string> heads = proxy.request_heads();
  ASSERT_EQ(heads.size(), 2u) << r.describe();  // the gate's connection and the command's
  for (const std::string& head : heads) {
    EXPECT_EQ(head.rfind("CONNECT license.example:20088 HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nProxy-Authorization: Basic dXNlcjpwYXNz"), std::string::npos) << head;
  }

  // Exempt: the name is looked up and dialled directly, and fails.
  o.env = {{"https_proxy", with_credentials}, {"no_proxy", "other.example,license.example"}};
  r = run_permitctl(o);
  EXPECT_EQ(r.exit_code, 1) << r.describe();
  EXPECT_EQ(proxy.request_heads().size(), 2u);
}

// The program run by a shell line, "$0" being the program.
RunOptions shell(const std::string& line, std::vector<std::string> args) {
  RunOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", line, permitctl_path()};
  o.args.insert(o.args.end(), args.begin(), args.end());
  return o;
}

// The program as built, and where it links gRPC statically the same program
// linked with the system's shared gRPC libraries, whose start-up comes
// before main in an order of its own.
std::vector<std::string> permitctl_programs() {
  std::vector<std::string> programs{permitctl_path()};
  if (std::filesystem::exists(permitctl_path() + "-shared-grpc"))
    programs.push_back(permitctl_path() + "-shared-grpc");
  return programs;
}

TEST_F(HostileTest, ClosedStandardStreamsAreOpenedOnDevNull) {
  for (const std::string& program : permitctl_programs()) {
    SCOPED_TRACE(program);
    // Standard output or error closed: while the program waits at the login
    // prompt, the descriptor is /dev/null rather than whatever the program
    // opened first (the network library's files).
    for (int fd : {1, 2}) {
      SCOPED_TRACE(fd);
      fake.clear_requests();
      RunOptions o = shell("exec \"$0\" \"$@\" " + std::to_string(fd) + ">&-", {"license", "list"});
      o.args[2] = program;
      o.terminal = true;
      o.files = {config_for(fake.address())};
      Sandbox box;
      auto s = box.start(o);
      ASSERT_TRUE(s);
      for (int i = 0; i < 1000 && fake.requests("CheckIsNeedGuide").empty(); ++i) {
        s->collect_for(std::chrono::milliseconds(10));
      }
      ASSERT_FALSE(fake.requests("CheckIsNeedGuide").empty());
      std::error_code ec;
      auto target = std::filesystem::read_symlink(
          "/proc/" + std::to_string(s->pid()) + "/fd/" + std::to_string(fd), ec);
      EXPECT_EQ(target.string(), "/dev/null") << ec.message();
      s->close_input();
      RunResult r = s->wait();
      EXPECT_EQ(r.exit_code, 1) << r.describe();
    }

    // Standard input closed: the login prompt meets the end of input.
    RunOptions o = shell("exec \"$0\" \"$@\" <&-", {"license", "list"});
    o.args[2] = program;
    o.files = {config_for(fake.address())};
    RunResult r = run_permitctl(o);
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_NE(r.out.find("Please Enter Your username: \n"), std::string::npos) << r.describe();
    EXPECT_NE(r.err.find("EOF\n"), std::string::npos) << r.describe();
  }
}

TEST_F(HostileTest, ClosedStandardStreamsNeverReachAFileItOpens) {
  // With every standard stream closed, a file the program opens would take
  // a standard stream's number, and the banner and the result line would
  // land in it: here the exported license, opened after the call.
  license::License::ExportResponse exported;
  exported.set_file_path("K1.lic");
  exported.set_content("the license document\n");
  fake.reply("ExportLicense", exported);
  for (const std::string& program : permitctl_programs()) {
    for (const char* closed : {"<&- >&- 2>&-", ">&-", ">&- 2>&-"}) {
      SCOPED_TRACE(program + " " + closed);
      RunOptions o =
          shell(std::string("exec \"$0\" \"$@\" ") + closed, {"license", "export", "--key", "K1"});
      o.args[2] = program;
      o.files = logged_in(fake.address(), {}).files;
      Sandbox box;
      RunResult r = box.run(o);
      EXPECT_EQ(r.exit_code, 0) << r.describe();
      auto file = box.read_file("K1.lic");
      ASSERT_TRUE(file.has_value());
      EXPECT_EQ(file->content, "the license document\n");
    }
  }
}

TEST_F(HostileTest, ReaderOfStandardOutputGoneDoesNotStopTheCommand) {
  // The reader closes its end and says so through a FIFO before the program
  // starts, so that every write of the program meets a pipe without reader.
  RunOptions o = shell(
      "mkfifo go && { read x < go; \"$0\" \"$@\"; echo \"status $?\" >&2; } | "
      "{ exec <&-; echo > go; }",
      {"license", "delete", "--key", "K1"});
  o.files = {config_for(fake.address()), {kCache, pair_json(fresh_token()), 0600}};
  RunResult r = run_permitctl(o);
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.err, "status 0\n");
  ASSERT_EQ(fake.requests("DeleteLicense").size(), 1u);
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

TEST_F(HostileTest, HangUpOrQuitAtThePasswordPromptRestoresTheTerminal) {
  // No core file from SIGQUIT.
  rlimit saved{};
  getrlimit(RLIMIT_CORE, &saved);
  rlimit none{0, saved.rlim_max};
  setrlimit(RLIMIT_CORE, &none);
  for (int sig : {SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    RunOptions o;
    o.args = {"license", "list"};
    o.terminal = true;
    o.files = {config_for(fake.address()), {kCache, pair_json(""), 0600}};
    Sandbox box;
    auto s = box.start(o);
    ASSERT_TRUE(s);
    std::optional<termios> before = s->terminal_settings();
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(s->expect("Please Enter Your username: \n"));
    s->send("alice\n");
    ASSERT_TRUE(s->expect("Please Enter Your password: \n"));
    ASSERT_TRUE(s->expect_echo_off());
    s->send_signal(sig);
    RunResult r = s->wait();
    EXPECT_EQ(r.signal, sig) << r.describe();
    ASSERT_TRUE(r.terminal_settings.has_value());
    EXPECT_TRUE(same_settings(*r.terminal_settings, *before));
  }
  setrlimit(RLIMIT_CORE, &saved);
}

// A reply that inflates far past the receive limit is refused as soon as
// the inflated part passes it, while a compressed reply within the limit,
// from a hand-made service or a real one, is read.
TEST_F(HostileTest, CompressedRepliesInflateOnlyWithinTheLimit) {
  struct Case {
    const char* encoding;
    std::size_t inflated;
    bool refused;
  };
  const Case cases[] = {{"gzip", std::size_t{1} << 30, true},
                        {"deflate", std::size_t{1} << 30, true},
                        {"gzip", (std::size_t{4} << 20) + 1, true},
                        {"gzip", 0, false},
                        {"deflate", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.inflated));
    RawAnswer answer;
    answer.headers = {{"grpc-encoding", c.encoding}};
    answer.has_message = true;
    answer.compressed = true;
    answer.message = compressed_zeros(
        c.inflated, std::string(c.encoding) == "gzip" ? Wrapper::kGzip : Wrapper::kZlib);
    answer.trailers = {{"grpc-status", "0"}};
    RawGrpcService raw(answer);
    // Outside the sanitizers, with far less address space than the inflated
    // reply would need.
    RunOptions o = kSanitized ? logged_in(raw.address(), {"license", "list"})
                              : shell("ulimit -v 524288; exec \"$0\" \"$@\"", {"license", "list"});
    o.files = logged_in(raw.address(), {}).files;
    const auto start = std::chrono::steady_clock::now();
    RunResult r = run_permitctl(o);
    const auto took = std::chrono::steady_clock::now() - start;
    if (c.refused) {
      EXPECT_EQ(r.exit_code, 1) << r.describe();
      EXPECT_NE(r.err.find("failed to check guide status: rpc error: code = ResourceExhausted "
                           "desc = grpc: received message after decompression larger than max "
                           "(4194304)\n"),
                std::string::npos)
          << r.describe();
    } else {
      EXPECT_EQ(r.exit_code, 0) << r.describe();
      EXPECT_NE(r.out.find("Total: 0 (page 0, size 0)\n"), std::string::npos) << r.describe();
    }
    if (!kSanitized) {
      EXPECT_LT(took, std::chrono::seconds(5));
    }
  }

  license::User::UserInfoResponse info;
  info.set_username(std::string(100000, 'u'));
  CompressingService compressing(info.SerializeAsString());
  RunResult r = run_permitctl(logged_in(compressing.address(), {"user", "info"}));
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_NE(r.out.find("Username: " + info.username() + "\n"), std::string::npos)
      << r.out.substr(0, 300);
}

TEST_F(HostileTest, StatusCodesOutsideTheKnownOnesAreShownByNumber) {
  struct Case {
    const char* status;
    const char* label;
  };
  const Case cases[] = {{"17", "Code(17)"}, {"99", "Code(99)"}, {"255", "Code(255)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    RawAnswer answer;
    answer.headers = {{"grpc-status", c.status}, {"grpc-message", "odd"}};
    RawGrpcService raw(answer);
    RunResult r = run_permitctl(logged_in(raw.address(), {"license", "list"}));
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_NE(r.err.find("failed to check guide status: rpc error: code = " + std::string(c.label) +
                         " desc = odd\n"),
              std::string::npos)
        << r.describe();
  }
}

// A header block costs time in proportion to its size, whatever the size of
// its frames: a status message of a few MiB is shown whole, and a block
// over the bound (4 MiB) refused before it is parsed. A status message of
// 17 MiB in 16 KiB frames used to take a minute of processor time.
TEST_F(HostileTest, HeaderBlocksOfManyFramesTakeTimeInProportionToTheirSize) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Case {
    std::size_t message;
    std::size_t frame;
    bool shown;
  };
  const Case cases[] = {
      {3 * kMiB, 16384, true},
      {4 * kMiB - 1024, 16384, true},
      {kMiB, 16, true},
      {17 * kMiB, 16384, false},
      {17 * kMiB, 1000, false},
      {5 * kMiB, 5 * kMiB, false},
      {4 * kMiB - 1024, 4 * kMiB, true},
  };
  for (const Case& c : cases) {
    // The sanitizers' allocator makes the library's copies of a block of
    // several MiB take longer than a run may; what they check is covered by
    // the smaller blocks and the refusals.
    if (kSanitized && c.shown && c.message > kMiB) continue;
    SCOPED_TRACE(std::to_string(c.message) + " bytes in frames of " + std::to_string(c.frame));
    RawAnswer answer;
    const std::string message(c.message, 'r');
    answer.headers = {{"grpc-status", "9"}, {"grpc-message", message}};
    answer.header_frame_size = c.frame;
    RawGrpcService raw(answer);
    const auto start = std::chrono::steady_clock::now();
    RunResult r = run_permitctl(logged_in(raw.address(), {"license", "list"}));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exit_code, 1) << r.describe().substr(0, 300);
    const std::string shown = c.shown ? "FailedPrecondition desc = " + message
                                      : "ResourceExhausted desc = received a header block larger "
                                        "than max (4194304 bytes)";
    EXPECT_NE(r.err.find("failed to check guide status: rpc error: code = " + shown + "\n"),
              std::string::npos)
        << r.err.substr(0, 300);
    if (!kSanitized) {
      EXPECT_LT(took, std::chrono::seconds(5));
    }
  }
}

TEST_F(HostileTest, LoneEightBitControlBytesAreShownEscaped) {
  struct Case {
    std::string message;
    std::string shown;
  };
  const Case cases[] = {
      {"a\x9b"
       "2Jb",
       "a\\x9b2Jb"},                           // CSI in 8-bit mode
      {"\x85\x90 x", "\\x85\\x90 x"},          // NEL, DCS
      {"\xe6\x97\x9b ok", "\xe6\x97\x9b ok"},  // a character whose last byte is 9B
      {"\xc3\x9b\xc3", "\xc3\x9b\xc3"},        // U+00DB, then a cut-off character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.message));
    fake.fail("GetUserInfo", 9, c.message);
    RunResult r = run_permitctl(logged_in(fake.address(), {"user", "info"}));
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_NE(r.err.find("desc = " + c.shown + "\n"), std::string::npos) << r.err;
  }
}

TEST_F(HostileTest, TextThatIsNotUtf8IsRefusedBeforeAnythingIsSent) {
  // Flags: the framework's own flag error, with usage.
  struct FlagCase {
    std::vector<std::string> args;
    std::string error;
  };
  const FlagCase flag_cases[] = {
      {{"user", "create", "regular", "--email", "e@x", "--username", "u", "--password", "p",
        "--realName", "\xff"},
       R"(invalid argument "\xff" for "--realName" flag: invalid UTF-8)"},
      {{"license", "delete", "--key=K\xc3(\"\\"},
       R"(invalid argument "K\xc3(\"\\" for "--key" flag: invalid UTF-8)"},
      {{"user", "login", "--username", "caf\xc3\xa9\xed\xa0\x80"},
       "invalid argument \"caf\xc3\xa9\\xed\\xa0\\x80\" for \"--username\" flag: invalid UTF-8"},
  };
  for (const FlagCase& c : flag_cases) {
    SCOPED_TRACE(c.error);
    fake.clear_requests();
    RunResult r = run_permitctl(logged_in(fake.address(), c.args));
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.err.rfind("Error: " + c.error + "\nUsage:\n", 0), 0u) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n\ncommand failed: " + c.error + "\n")) << r.err;
    EXPECT_TRUE(fake.requests().empty());
  }

  // Prompts: a read error of that prompt, and neither a request nor a token.
  struct PromptCase {
    const char* name;
    bool guide;
    std::vector<std::pair<std::string, std::string>> steps;  // prompt, typed
    std::string shown;                                       // the last lines of standard output
  };
  const PromptCase prompt_cases[] = {
      {"user name",
       false,
       {{"Please Enter Your username: \n", "\xff\n"}},
       "fail to login:  invalid UTF-8\n"},
      {"password",
       false,
       {{"Please Enter Your username: \n", "alice\n"},
        {"Please Enter Your password: \n", "pw\xc3(\n"}},
       "fail to login:  invalid UTF-8\n"},
      {"guide e-mail", true, {{"Enter Admin Email: ", "a\x80@x\n"}}, "Enter Admin Email: "},
  };
  for (const PromptCase& c : prompt_cases) {
    SCOPED_TRACE(c.name);
    FakeService svc;
    license::Guide::CheckResponse check;
    check.set_need_guide(c.guide);
    svc.reply("CheckIsNeedGuide", check);
    RunOptions o;
    o.args = {"license", "list"};
    o.terminal = true;
    o.files = {config_for(svc.address())};
    Sandbox box;
    auto s = box.start(o);
    ASSERT_TRUE(s);
    for (const auto& [prompt, typed] : c.steps) {
      ASSERT_TRUE(s->expect(prompt));
      if (prompt.find("password") != std::string::npos) {
        ASSERT_TRUE(s->expect_echo_off());
      }
      s->send(typed);
    }
    RunResult r = s->wait();
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_TRUE(r.out.ends_with(c.shown)) << r.describe();
    EXPECT_TRUE(r.err.ends_with("command failed: invalid UTF-8\n")) << r.err;
    EXPECT_EQ(svc.procedures(), std::vector<std::string>{"CheckIsNeedGuide"});
    EXPECT_FALSE(r.token_cache.has_value());
  }
}

// "admin" and a malformed character on the user-name line of the guide: the
// read fails with "expected newline", and the rest of the line, line end
// included, is what the password read finds; the next reader gets the next
// line.
TEST_F(HostileTest, WhatTheWordReaderReadsPastItsFailureGoesToTheNextReader) {
  struct Case {
    const char* name;
    std::string typed;
    std::string password;
  };
  const Case cases[] = {
      {"line end", "admin \xc3\n", ""},
      {"rest of the line", "admin \xe6xy\n", "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService svc;
    license::Guide::CheckResponse check;
    check.set_need_guide(true);
    svc.reply("CheckIsNeedGuide", check);
    RunOptions o;
    o.args = {"license", "list"};
    o.terminal = true;
    o.files = {config_for(svc.address())};
    Sandbox box;
    auto s = box.start(o);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->expect("Enter Admin Email: "));
    s->send("a@x\n");
    ASSERT_TRUE(s->expect("Enter Email Verification Code: "));
    s->send("123\n");
    ASSERT_TRUE(s->expect("Enter Admin Username: "));
    s->send(c.typed);
    ASSERT_TRUE(s->expect("Enter Admin Password: \n"));
    // With a password of its own the guide would log in; with an empty one
    // the interactive login follows, and reads the lines typed next.
    if (c.password.empty()) {
      ASSERT_TRUE(s->expect("Please Enter Your username: \n"));
      s->send("bob\n");
      ASSERT_TRUE(s->expect("Please Enter Your password: \n"));
      ASSERT_TRUE(s->expect_echo_off());
      s->send("pw\n");
    }
    RunResult r = s->wait();
    auto guide = svc.requests("AdminUserGuide");
    ASSERT_EQ(guide.size(), 1u) << r.describe();
    auto g = guide[0].as<license::Guide::AdminUserGuideRequest>();
    EXPECT_EQ(g.username(), "admin");
    EXPECT_EQ(g.password(), c.password);
    auto login = svc.requests("UserLogin");
    ASSERT_EQ(login.size(), 1u) << r.describe();
    auto l = login[0].as<license::User::LoginRequest>();
    EXPECT_EQ(l.username(), c.password.empty() ? "bob" : "admin");
    EXPECT_EQ(l.password(), c.password.empty() ? "pw" : c.password);
  }
}

}  // namespace
}  // namespace e2e
