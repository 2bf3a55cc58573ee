// The built program against things going wrong around it: connections that
// break or carry something other than HTTP/2, replies that are too large or
// do not decode, a service that dies between two calls, a full file system
// under the token cache, the program killed while it writes the token
// cache, and signals at the password prompt. In every case the program must
// say what happened, end with status 1 (or by the signal), and leave the
// token cache whole.

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/token_json.h"
#include "proto/license/message.pb.h"
#include "support/cli_harness.h"
#include "support/fake_service.h"
#include "support/faulty_link.h"
#include "support/process_runner.h"
#include "support/test_seed.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr const char* kCache = "/var/run/zelc.token";
constexpr size_t kMaxReply = 4 * 1024 * 1024;

std::string pair_json(const std::string& access, const std::string& refresh) {
  return R"({"AccessToken":")" + access + R"(","RefreshToken":")" + refresh + R"("})";
}

std::string fresh_token() {
  return CliHarness::token_expiring_at(static_cast<std::int64_t>(std::time(nullptr)) + 3600);
}

SeedFile config_for(const std::string& address) {
  return {"config/license.conf", "api:\n  grpc_m: " + address + "\n"};
}

// Names in a directory, sorted.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The message of the framework's three-part report on standard error, if
// the report has exactly that form around `usage`; nothing else may appear
// there (a library's log line, say).
std::optional<std::string> reported_error(const std::string& err, const std::string& usage) {
  const std::string head = "Error: ";
  if (err.compare(0, head.size(), head) != 0) return std::nullopt;
  std::string message = err.substr(head.size(), err.find('\n') - head.size());
  if (err != head + message + "\n" + usage + "\ncommand failed: " + message + "\n")
    return std::nullopt;
  return message;
}

// ---------------------------------------------------------------------------

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = sandbox_unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(box.error(), "");
  }

  // `license list` with a fresh token cached and `address` configured.
  RunResult list_via(const std::string& address) {
    RunOptions o;
    o.args = {"license", "list"};
    o.files = {config_for(address), {kCache, cached, 0600}};
    o.timeout = std::chrono::seconds(15);
    return box.run(o);
  }

  // The usage text of `license list`, as its error report shows it.
  std::string list_usage() {
    RunOptions o;
    o.args = {"help", "license", "list"};
    RunResult r = box.run(o);
    size_t at = r.out.find("Usage:");
    EXPECT_NE(at, std::string::npos) << r.describe();
    return at == std::string::npos ? "" : r.out.substr(at);
  }

  // Exit 1, nothing but the banner on standard output, the error report
  // alone on standard error (no log line of a library), and the token
  // cache as it was.
  void expect_failure(const RunResult& r, const std::string& address, const std::string& usage,
                      const std::string& message_prefix, std::string* message = nullptr) {
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.out, "ZEL Controller: " + address + "\n");
    std::optional<std::string> m = reported_error(r.err, usage);
    ASSERT_TRUE(m.has_value()) << "not the bare error report:\n" << r.err;
    EXPECT_EQ(m->compare(0, message_prefix.size(), message_prefix), 0) << *m;
    ASSERT_TRUE(r.token_cache.has_value());
    EXPECT_EQ(r.token_cache->content, cached);
    EXPECT_EQ(entries(box.host_path("/var/run")), std::vector<std::string>{"zelc.token"});
    if (message) *message = *m;
  }

  Sandbox box;
  FakeService fake;
  const std::string cached = pair_json(fresh_token(), "refresh-old");
};

// A broken connection, whether at the gate's question or at the command's
// own call, is an error status of the call inside the caller's wrapper.
TEST_F(FaultTest, BrokenConnections) {
  // Large enough that cutting after 256 KiB lands inside the reply.
  license::License::ListFilterResponse big;
  big.set_total(1);
  big.add_licenses()->set_device_id(std::string(2 * 1024 * 1024, 'd'));
  fake.reply("GetLicenseList", big);

  struct Case {
    std::string name;
    int healthy;  // connections that work before the fault
    Fault fault;
    std::string prefix;  // of the reported message
  };
  const std::string gate = "failed to check guide status: rpc error: code = Unavailable desc = ";
  const std::string list = "failed to list licenses: rpc error: code = Unavailable desc = ";
  const Case cases[] = {
      {"closed in the middle of the reply", 1, Fault::kCutReply, list},
      {"closed at once", 1, Fault::kCloseAtOnce, list},
      {"answered with bytes that are not HTTP/2", 1, Fault::kNotHttp2, list},
      {"service died after the gate's call", 1, Fault::kGone, list},
      {"closed at once, at the gate", 0, Fault::kCloseAtOnce, gate},
      {"not HTTP/2, at the gate", 0, Fault::kNotHttp2, gate},
      {"no service at all", 0, Fault::kGone, gate},
  };
  const std::string usage = list_usage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clear_requests();
    FaultyLink link(fake.address(), c.healthy, c.fault, 256 * 1024);
    ASSERT_TRUE(link.ok());
    RunResult r = list_via(link.address());
    expect_failure(r, link.address(), usage, c.prefix);
    // The service did get the call whose reply was cut.
    if (c.fault == Fault::kCutReply) {
      EXPECT_EQ(fake.requests("GetLicenseList").size(), 1u);
    }
    if (c.healthy == 1) {
      EXPECT_EQ(fake.requests("CheckIsNeedGuide").size(), 1u);
      EXPECT_GE(link.accepted(), 1);
    }
  }
}

// Replies that arrive whole but are too large or are not the message the
// procedure answers with.
TEST_F(FaultTest, RepliesTheProgramCannotTake) {
  // A valid ListFilterResponse of exactly `size` bytes: one unknown
  // length-delimited field (number 15) that the decoder skips.
  auto padded_reply = [](size_t size) {
    std::string out = "\x7a";    // field 15, length-delimited
    size_t body = size - 1 - 4;  // a four-byte length prefix for these sizes
    for (int i = 0; i < 4; ++i) {
      out.push_back(static_cast<char>((body >> (7 * i) & 0x7f) | (i < 3 ? 0x80 : 0)));
    }
    out.append(body, 'p');
    return out;
  };
  ASSERT_EQ(padded_reply(kMaxReply).size(), kMaxReply);

  const std::string usage = list_usage();
  const std::string address = fake.address();
  fake.reply("GetLicenseList", license::License::ListFilterResponse());
  RunResult empty = list_via(address);
  ASSERT_EQ(empty.exit_code, 0) << empty.describe();

  const std::string too_large =
      "failed to list licenses: rpc error: code = ResourceExhausted "
      "desc = grpc: received message larger than max (";
  const std::string undecodable =
      "failed to list licenses: rpc error: code = Internal desc = "
      "grpc: failed to unmarshal the received message: ";
  struct Case {
    std::string name;
    std::string bytes;
    std::string message;  // empty: the listing succeeds
    bool whole;           // `message` is all of it, not only its beginning
  };
  const Case cases[] = {
      {"exactly at the limit", padded_reply(kMaxReply), "", true},
      {"one byte over the limit", padded_reply(kMaxReply + 1), too_large + "4194305 vs. 4194304)",
       true},
      {"far over the limit", std::string(6 * 1024 * 1024, 'x'), too_large + "6291456 vs. 4194304)",
       true},
      {"a tag cut short", "\xff\xff\xff", undecodable, false},
      {"a nested message cut short", "\x22\x10\x0a\x03key", undecodable, false},
      // The decoder would log this one; nothing of it may reach stderr.
      {"a string field that is not UTF-8", "\x22\x04\x0a\x02\xff\xfe", undecodable, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.reply_bytes("GetLicenseList", c.bytes);
    RunResult r = list_via(address);
    if (c.message.empty()) {
      EXPECT_EQ(r.exit_code, 0) << r.describe();
      EXPECT_EQ(r.out, empty.out);
      EXPECT_EQ(r.err, "");
      continue;
    }
    std::string message;
    expect_failure(r, address, usage, c.message, &message);
    if (c.whole) {
      EXPECT_EQ(message, c.message);
    }
  }
}

// ---------------------------------------------------------------------------
// The token cache when the disk is full, and when the program dies while it
// writes.

class TokenCacheFaultTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    if (IsSkipped()) return;
    // Each login is answered with a pair named after the user, so that the
    // pair of every run is known.
    fake.on("UserLogin", [](const RecordedRequest& req) {
      auto login = req.as<license::User::LoginRequest>();
      license::User::LoginResponse resp;
      resp.set_access_token("access-" + login.username());
      resp.set_refresh_token("refresh-" + login.username());
      return FakeAnswer::of(resp);
    });
  }

  RunOptions login_as(const std::string& user) const {
    RunOptions o;
    o.args = {"user", "login", "--username", user, "--password", "pw"};
    o.files = {config_for(fake.address())};
    return o;
  }
};

// Fills the file system under `dir` with one file; false when it never
// filled up.
bool fill_up(const std::string& dir) {
  std::ofstream f(dir + "/filler", std::ios::binary);
  const std::string block(4096, 'f');
  for (int i = 0; i < 100000 && f.good(); ++i) f.write(block.data(), block.size());
  f.flush();
  return !f.good();
}

TEST_F(TokenCacheFaultTest, FullFileSystemKeepsTheOldPair) {
  struct Case {
    std::string name;
    size_t inodes;  // 0: as many as the file system likes
    std::string error;
  };
  const Case cases[] = {
      {"no room for data", 0, "write /var/run/zelc.token: no space left on device"},
      // The root, the cache and the filler take every inode there is.
      {"no room for another file", 3, "open /var/run/zelc.token: no space left on device"},
  };
  const std::string old_pair = pair_json("access-old", "refresh-old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox small;
    ASSERT_EQ(small.error(), "");
    small.limit_run_space(64 * 1024, c.inodes);
    if (HasFatalFailure()) return;
    small.write_file(kCache, old_pair, 0600);
    const std::string run_dir = small.host_path("/var/run");
    ASSERT_TRUE(fill_up(run_dir));

    RunResult r = small.run(login_as("new"));

    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.out, "ZEL Controller: " + fake.address() + "\n");
    EXPECT_TRUE(r.err.starts_with("Error: " + c.error + "\n")) << r.err;
    EXPECT_TRUE(r.err.ends_with("\ncommand failed: " + c.error + "\n")) << r.err;
    ASSERT_TRUE(r.token_cache.has_value());
    EXPECT_EQ(r.token_cache->content, old_pair);
    EXPECT_EQ(r.token_cache->mode, 0600u);
    EXPECT_EQ(entries(run_dir), (std::vector<std::string>{"filler", "zelc.token"}));
  }
}

// The names in `dir` other than the token cache, each after a blank.
std::string strays(const std::string& dir) {
  std::string all;
  for (const std::string& n : entries(dir)) {
    if (n != "zelc.token") all += " " + n;
  }
  return all;
}

// SIGKILL at random moments of `user login`, a thousand times over: after
// every run the cache holds the pair from before the run or the pair of the
// run, whole, and no temporary file is left to pile up. The seed gives the
// same delays again; where in the run a delay lands still depends on the
// machine's load.
TEST_F(TokenCacheFaultTest, KilledAtAnyMomentTheCacheHoldsOneWholePair) {
  constexpr int kWorkers = 4;
  constexpr int kRunsPerWorker = 250;
  const std::uint32_t seed = test_seed();

  struct Tally {
    std::chrono::microseconds spread{0};  // kills fall within this much of the start
    int killed_old = 0, killed_new = 0, finished = 0;
    std::vector<std::string> problems;
  };
  std::vector<Tally> tallies(kWorkers);
  auto worker = [&](int w) {
    Tally& t = tallies[w];
    Sandbox sb;
    if (!sb.error().empty()) {
      t.problems.push_back("sandbox: " + sb.error());
      return;
    }
    // How long a run takes here, alongside the other workers, so that the
    // kills spread over all of it.
    std::vector<std::chrono::microseconds> took;
    for (int i = 0; i < 5; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      RunResult r = sb.run(login_as("w" + std::to_string(w) + "-warm-up"));
      took.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - t0));
      if (r.exit_code != 0) t.problems.push_back("warm-up run: " + r.describe());
    }
    std::sort(took.begin(), took.end());
    t.spread = took[took.size() / 2];
    std::mt19937 rng(seed + static_cast<std::uint32_t>(w) * 7919u);
    std::uniform_int_distribution<long> delay(0, t.spread.count());
    const std::string run_dir = sb.host_path("/var/run");
    std::optional<tokenSet> before = tokenSet{"access-w" + std::to_string(w) + "-warm-up",
                                              "refresh-w" + std::to_string(w) + "-warm-up"};
    for (int i = 0; i < kRunsPerWorker && t.problems.size() < 5; ++i) {
      const std::string user = "w" + std::to_string(w) + "-" + std::to_string(i);
      std::unique_ptr<Session> s = sb.start(login_as(user));
      if (!s) {
        t.problems.push_back(user + ": not started");
        continue;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
      s->send_signal(SIGKILL);
      RunResult r = s->wait();

      std::optional<tokenSet> after;
      if (r.token_cache) {
        Result<tokenSet> decoded = decode_token_json(r.token_cache->content);
        if (!decoded.ok()) {
          t.problems.push_back(user + ": cache does not decode (" + decoded.message() +
                               "): " + r.token_cache->content);
          break;
        }
        after = *decoded;
        if (r.token_cache->mode != 0600)
          t.problems.push_back(user + ": cache mode " + std::to_string(r.token_cache->mode));
      }
      const tokenSet mine{"access-" + user, "refresh-" + user};
      bool same_as_before = before.has_value() == after.has_value() &&
                            (!after || (after->AccessToken == before->AccessToken &&
                                        after->RefreshToken == before->RefreshToken));
      bool is_new = after && after->AccessToken == mine.AccessToken &&
                    after->RefreshToken == mine.RefreshToken;
      if (!same_as_before && !is_new) {
        t.problems.push_back(user + ": cache holds neither pair: " +
                             (r.token_cache ? r.token_cache->content : "(none)"));
      }
      if (r.signal == SIGKILL) {
        (is_new ? t.killed_new : t.killed_old)++;
      } else if (r.exit_code == 0 && is_new) {
        ++t.finished;
      } else {
        t.problems.push_back(user + ": " + r.describe());
      }
      // A kill in the moment between naming the finished temporary file
      // and renaming it may leave that one file; the next write must take
      // it away rather than add another.
      if (std::string all = strays(run_dir); std::count(all.begin(), all.end(), ' ') > 1) {
        t.problems.push_back(user + ": stray files in /var/run:" + all);
      }
      before = after;
    }
    // A run that is not killed leaves the cache alone in the directory.
    RunResult last = sb.run(login_as("w" + std::to_string(w) + "-last"));
    if (last.exit_code != 0) t.problems.push_back("last run: " + last.describe());
    if (std::string all = strays(run_dir); !all.empty()) {
      t.problems.push_back("after the last run, stray files in /var/run:" + all);
    }
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < kWorkers; ++w) threads.emplace_back(worker, w);
  for (std::thread& t : threads) t.join();

  Tally total;
  for (const Tally& t : tallies) {
    total.spread = std::max(total.spread, t.spread);
    total.killed_old += t.killed_old;
    total.killed_new += t.killed_new;
    total.finished += t.finished;
    for (const std::string& p : t.problems) ADD_FAILURE() << p;
  }
  EXPECT_EQ(total.killed_old + total.killed_new + total.finished, kWorkers * kRunsPerWorker);
  // Where the kills fell, for the reader: random kills on a loaded machine
  // need not land on both sides of the write in every run.
  std::cout << "[ stats    ] killed before the new pair: " << total.killed_old
            << ", killed after it: " << total.killed_new << ", finished: " << total.finished
            << " (kills spread over up to " << total.spread.count() / 1000 << " ms)\n";
}

// ---------------------------------------------------------------------------

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

// A signal sent to the program (not typed) while the password prompt has
// echo off ends it by that signal, with the terminal as it was before.
TEST_F(FaultTest, SignalAtThePasswordPromptRestoresTheTerminal) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    fake.clear_requests();
    RunOptions o;
    o.args = {"license", "list"};
    o.terminal = true;
    o.files = {config_for(fake.address()), {kCache, pair_json("", ""), 0600}};
    auto s = box.start(o);
    ASSERT_TRUE(s);
    std::optional<termios> before = s->terminal_settings();
    ASSERT_TRUE(before.has_value());
    ASSERT_NE(before->c_lflag & ECHO, 0u);
    ASSERT_TRUE(s->expect("Please Enter Your username: \n"));
    s->send("alice\n");
    ASSERT_TRUE(s->expect("Please Enter Your password: \n"));
    ASSERT_TRUE(s->expect_echo_off());
    s->send("half-typed");
    s->send_signal(sig);
    RunResult r = s->wait();

    EXPECT_EQ(r.signal, sig) << r.describe();
    ASSERT_TRUE(r.terminal_settings.has_value());
    EXPECT_NE(r.terminal_settings->c_lflag & ECHO, 0u);
    EXPECT_EQ(r.terminal_settings->c_lflag & ICANON, before->c_lflag & ICANON);
    EXPECT_TRUE(same_settings(*r.terminal_settings, *before));
    EXPECT_EQ(r.terminal.find("half-typed"), std::string::npos) << r.terminal;
    EXPECT_TRUE(fake.requests("UserLogin").empty());
    ASSERT_TRUE(r.token_cache.has_value());
    EXPECT_EQ(r.token_cache->content, pair_json("", ""));
  }
}

}  // namespace
}  // namespace e2e
