// permitd under attack by a client with no account: each case runs one
// abusive pattern against the real service for a few seconds, bounded in
// count and time and on loopback only, while a normal client keeps calling.
// Each asserts that the abusive connections are closed, and in the plain
// build that the normal client kept a 99th percentile under a second, was
// back to its speed alone within 2 s of the attack's end, and that the
// service's memory stayed bounded. The limits on idle connections and on
// the number of connections have cases of their own, and so has the memory
// the service keeps for clients calling one after another.

#include <grpcpp/grpcpp.h>

#include <unistd.h>
#include <algorithm>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "proto/license/license.grpc.pb.h"
#include "support/http2_frames.h"
#include "support/permitd_service.h"
#include "support/process_runner.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers' allocator holds freed memory and their instrumentation
// slows every call: only the behaviour is checked there.
constexpr bool kTimingChecked = false;
#else
constexpr bool kTimingChecked = true;
#endif

constexpr auto kAttackTime = 3s;
constexpr long kRssBoundKiB = 256L * 1024;
constexpr long kGivenBackKiB = 32L * 1024;
const std::string kGuidePath = "/license.LicenseManager/CheckIsNeedGuide";

long rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// The page faults of process `pid` so far that needed no disk: each is a
// fresh page of memory.
long minor_faults(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // After the command's closing parenthesis come the state (field 3), then
  // fields 4 to 10, the last of which is minflt.
  const size_t paren = line.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(line.substr(paren + 1));
  std::string field;
  for (int i = 3; i <= 10; ++i) fields >> field;
  return std::atol(field.c_str());
}

int port_of(const std::string& address) {
  return std::stoi(address.substr(address.rfind(':') + 1));
}

// One call after another on a channel of its own, `pace` apart, as a
// client with work to do, until stopped; with the highest RSS of the
// service seen meanwhile.
class NormalClient {
 public:
  struct Call {
    Clock::time_point began;
    Clock::duration took;
  };
  using Calls = std::vector<Call>;

  NormalClient(const std::string& address, pid_t service, Clock::duration pace = 2ms)
      : service_(service),
        pace_(pace),
        channel_(grpc::CreateChannel(address, grpc::InsecureChannelCredentials())),
        stub_(license::LicenseManager::NewStub(channel_)) {
    thread_ = std::thread([this] { run(); });
  }
  ~NormalClient() { stop(); }
  NormalClient(const NormalClient&) = delete;
  NormalClient& operator=(const NormalClient&) = delete;

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Waits until `done(calls made so far)` holds or `deadline` passes, and
  // gives its last answer.
  bool wait_until(Clock::time_point deadline, const std::function<bool(const Calls&)>& done) {
    std::unique_lock lock(mu_);
    return changed_.wait_until(lock, deadline, [&] { return done(calls_); });
  }
  bool wait_for_calls(size_t n, Clock::duration limit) {
    return wait_until(Clock::now() + limit, [n](const Calls& c) { return c.size() >= n; });
  }
  Calls calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  grpc::Channel& channel() { return *channel_; }
  int failures() const {
    std::lock_guard lock(mu_);
    return failures_;
  }
  std::string last_failure() const {
    std::lock_guard lock(mu_);
    return last_failure_;
  }
  long peak_rss_kib() const { return peak_rss_; }

 private:
  void run() {
    while (!stop_) {
      grpc::ClientContext ctx;
      ctx.set_deadline(std::chrono::system_clock::now() + 15s);
      license::Empty req;
      license::Guide::CheckResponse resp;
      const auto t0 = Clock::now();
      grpc::Status s = stub_->CheckIsNeedGuide(&ctx, req, &resp);
      const auto took = Clock::now() - t0;
      {
        std::lock_guard lock(mu_);
        calls_.push_back({t0, took});
        if (!s.ok()) {
          ++failures_;
          last_failure_ = s.error_message();
        }
      }
      changed_.notify_all();
      peak_rss_ = std::max(peak_rss_.load(), rss_kib(service_));
      std::this_thread::sleep_for(pace_);
    }
  }

  pid_t service_;
  Clock::duration pace_;
  std::shared_ptr<grpc::Channel> channel_;
  std::unique_ptr<license::LicenseManager::Stub> stub_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::condition_variable changed_;
  Calls calls_;
  int failures_ = 0;
  std::string last_failure_;
  std::atomic<long> peak_rss_{0};
  std::thread thread_;
};

Clock::duration median(std::vector<Clock::duration> t) {
  if (t.empty()) return Clock::duration::max();
  std::nth_element(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(t.size() / 2), t.end());
  return t[t.size() / 2];
}

// The call time that 99 of 100 calls beat.
Clock::duration p99(std::vector<Clock::duration> t) {
  if (t.empty()) return Clock::duration::max();
  std::sort(t.begin(), t.end());
  return t[t.size() * 99 / 100];
}

long long ms(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}
long long us(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

// The normal client's speed alone is the median of this many calls (after
// its first, which connects); it is back to it once this many calls in a
// row have a median within the bound below.
constexpr size_t kIdleCalls = 100;
constexpr size_t kRecoveryRun = 20;
constexpr auto kRecoveryTime = 2s;

Clock::duration recovered_bound(Clock::duration idle) { return std::max(2 * idle, idle + 1ms); }

// The first run of kRecoveryRun calls begun after `after` and ended by `by`
// whose median is within `bound`: how long after `after` it ended, and its
// median.
struct RecoveredRun {
  Clock::duration ended_after;
  Clock::duration median;
};
std::optional<RecoveredRun> recovered_run(const NormalClient::Calls& calls, Clock::time_point after,
                                          Clock::time_point by, Clock::duration bound) {
  size_t i = 0;
  while (i < calls.size() && calls[i].began < after) ++i;
  for (; i + kRecoveryRun <= calls.size(); ++i) {
    const NormalClient::Call& last = calls[i + kRecoveryRun - 1];
    if (last.began + last.took > by) break;
    std::vector<Clock::duration> run;
    for (size_t j = i; j < i + kRecoveryRun; ++j) run.push_back(calls[j].took);
    if (median(run) <= bound) return RecoveredRun{last.began + last.took - after, median(run)};
  }
  return std::nullopt;
}

class PermitdGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = sandbox_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }

  void start(std::vector<std::string> args = {}) {
    service_ = std::make_unique<PermitdService>(std::move(args));
    ASSERT_TRUE(service_->ok());
    port_ = port_of(service_->address());
    rss_before_ = rss_kib(pid());
  }
  pid_t pid() { return service_->session().pid(); }
  std::string start_with_licenses(int licenses, std::vector<std::string> more = {});

  // Runs `attack` (given a way to tell when to stop) while a normal client
  // calls, and checks the normal client's calls during the attack, that it
  // is back to its speed alone soon after, and the service's memory.
  void under_attack(const std::function<void(const std::function<bool()>&)>& attack) {
    NormalClient normal(service_->address(), pid());
    ASSERT_TRUE(normal.wait_for_calls(kIdleCalls + 1, 30s)) << normal.last_failure();
    std::vector<Clock::duration> idle_times;
    for (const auto& c : normal.calls()) idle_times.push_back(c.took);
    idle_times.erase(idle_times.begin());
    const Clock::duration idle = median(idle_times);
    const Clock::duration bound = recovered_bound(idle);

    const auto began = Clock::now();
    const auto end = began + kAttackTime;
    attack([end] { return Clock::now() >= end; });
    const auto ended = Clock::now();

    // Back to its speed alone: waited for in the plain build only, where
    // the speed is measured.
    const auto by = ended + kRecoveryTime;
    if (kTimingChecked)
      normal.wait_until(by, [&](const NormalClient::Calls& c) {
        return recovered_run(c, ended, by, bound).has_value();
      });
    normal.stop();
    const NormalClient::Calls calls = normal.calls();
    std::vector<Clock::duration> attacked;
    for (const auto& c : calls)
      if (c.began < ended && c.began + c.took > began) attacked.push_back(c.took);
    const std::optional<RecoveredRun> recovered = recovered_run(calls, ended, by, bound);

    EXPECT_EQ(normal.failures(), 0) << normal.last_failure();
    EXPECT_GT(attacked.size(), 0u);
    if (kTimingChecked) {
      EXPECT_LT(p99(attacked), 1s) << "p99 " << ms(p99(attacked)) << " ms";
      EXPECT_LT(normal.peak_rss_kib(), kRssBoundKiB);
      EXPECT_TRUE(recovered) << "no " << kRecoveryRun << " calls in a row with a median within "
                             << us(bound) << " us in the " << ms(kRecoveryTime)
                             << " ms after the attack";
    }
    std::printf("normal client: alone median %lld us; under attack %zu calls, p99 %lld ms\n",
                us(idle), attacked.size(), ms(p99(attacked)));
    if (recovered)
      std::printf(
          "back to its speed %lld ms after the attack: %zu calls, median %lld us (bound %lld us)\n",
          ms(recovered->ended_after), kRecoveryRun, us(recovered->median), us(bound));
    std::printf("service RSS %ld KiB before, peak %ld KiB\n", rss_before_, normal.peak_rss_kib());
  }

  // Within 5 s of the attack the service's memory is back near where it
  // was.
  void memory_given_back() {
    if (!kTimingChecked) return;
    const auto end = Clock::now() + 5s;
    long now = rss_kib(pid());
    while (now > rss_before_ + kGivenBackKiB && Clock::now() < end) {
      std::this_thread::sleep_for(100ms);
      now = rss_kib(pid());
    }
    EXPECT_LT(now, rss_before_ + kGivenBackKiB) << "before " << rss_before_ << " KiB";
  }

  std::unique_ptr<PermitdService> service_;
  int port_ = 0;
  long rss_before_ = 0;
};

// One abusive pattern: `connections` at once, each opened (preface,
// SETTINGS and its ACK) and then sent `step` again and again, `pace` apart
// (or as fast as it goes), until the service closes it; a new connection
// takes its place.
struct Flood {
  const char* name;
  int connections;
  Clock::duration pace;
  std::string (*step)(uint32_t& next_stream);
};
void PrintTo(const Flood& flood, std::ostream* out) { *out << flood.name; }

// `n` calls opened and reset at once.
template <int n>
std::string reset_streams(uint32_t& stream) {
  std::string batch;
  for (int i = 0; i < n; ++i, stream += 2)
    batch += h2::frame(h2::kHeaders, h2::kEndHeaders, stream, h2::call_headers(kGuidePath)) +
             h2::frame(h2::kRstStream, 0, stream, std::string("\0\0\0\x8", 4));
  return batch;
}

// A header block that never ends: HEADERS, then CONTINUATION after
// CONTINUATION of 16 KB each: the value of one header 64 MiB long (an HPACK
// length of 127 + 0x3ffff81 in 7-bit groups).
std::string endless_header_block(uint32_t& stream) {
  std::string batch =
      h2::frame(h2::kHeaders, 0, stream,
                h2::call_headers(kGuidePath) + std::string("\0\x05x-pad\x7f\x81\xff\xff\x1f", 11));
  for (int i = 0; i < 64; ++i)
    batch += h2::frame(h2::kContinuation, 0, stream, std::string(16384, 'a'));
  stream += 2;
  return batch;
}

std::string pings_and_settings(uint32_t&) {
  std::string batch;
  for (int i = 0; i < 200; ++i)
    batch += h2::frame(h2::kPing, 0, 0, std::string(8, static_cast<char>(i)));
  return batch + h2::frame(h2::kSettings, 0, 0);
}

const Flood kFloods[] = {
    {"RapidReset", 4, 0s, &reset_streams<50>},
    {"ContinuationFlood", 4, 0s, &endless_header_block},
    {"PingAndSettingsFlood", 4, 0s, &pings_and_settings},
    // 5 resets every 200 ms is 25 a second on each connection, under what
    // one connection may (a burst of 32, then 33 a second), but the 40
    // together reset 1000 a second, far above what the service allows all
    // of them together (a burst of 64, then 200 a second).
    {"ResetsSpreadOverManyConnections", 40, 200ms, &reset_streams<5>},
};

// Gives the number of connections the service closed.
int keep_sending(int port, const Flood& flood, const std::function<bool()>& over) {
  int closed = 0;
  struct Attacker {
    std::unique_ptr<h2::RawConnection> c;
    uint32_t next_stream = 1;
  };
  std::vector<Attacker> attackers(static_cast<size_t>(flood.connections));
  while (!over()) {
    const auto next_round = Clock::now() + flood.pace;
    for (Attacker& a : attackers) {
      if (!a.c) {
        a.c = std::make_unique<h2::RawConnection>(port);
        a.next_stream = 1;
        if (!a.c->send(h2::opening() + h2::frame(h2::kSettings, h2::kAck, 0))) {
          a.c.reset();
          continue;
        }
      }
      if (!a.c->send(flood.step(a.next_stream), 200ms) && a.c->closed_within(0ms)) {
        ++closed;
        a.c.reset();
      }
    }
    std::this_thread::sleep_until(next_round);
  }
  return closed;
}

class PermitdGuardFlood : public PermitdGuard, public ::testing::WithParamInterface<Flood> {};

TEST_P(PermitdGuardFlood, AbusiveConnectionsAreClosed) {
  const Flood& flood = GetParam();
  start();
  int closed = 0;
  under_attack(
      [&](const std::function<bool()>& over) { closed = keep_sending(port_, flood, over); });
  EXPECT_GE(closed, flood.connections);
  std::printf("abusive connections closed by the service: %d\n", closed);
  memory_given_back();
}

INSTANTIATE_TEST_SUITE_P(Attacks, PermitdGuardFlood, ::testing::ValuesIn(kFloods),
                         [](const ::testing::TestParamInfo<Flood>& info) {
                           return std::string(info.param.name);
                         });

// Many connections each opening every stream it may, with HEADERS only: a
// crowd within each connection's limits, bounded service-wide.
TEST_F(PermitdGuard, CrowdOfStreamsWaitingForRequestsIsBounded) {
  start();
  constexpr int kConnections = 200;
  int closed = 0;
  under_attack([&](const std::function<bool()>& over) {
    std::vector<std::unique_ptr<h2::RawConnection>> crowd;
    for (int i = 0; i < kConnections && !over(); ++i) {
      auto c = std::make_unique<h2::RawConnection>(port_);
      std::string all = h2::opening() + h2::frame(h2::kSettings, h2::kAck, 0);
      for (uint32_t s = 1; s < 128; s += 2)
        all += h2::frame(h2::kHeaders, h2::kEndHeaders, s, h2::call_headers(kGuidePath));
      c->send(all, 500ms);
      crowd.push_back(std::move(c));
    }
    while (!over()) {
      for (auto& c : crowd) c->drain();
      std::this_thread::sleep_for(50ms);
    }
    for (auto& c : crowd) closed += c->closed_within(0ms) ? 1 : 0;
  });
  // At most the service-wide bound of waiting streams is left open.
  EXPECT_GE(closed, kConnections - 256 / 64);
  std::printf("abusive connections closed by the service: %d of %d\n", closed, kConnections);
  memory_given_back();
}

// Slow clients, with the slow-client limit shortened so that the test stays
// short: each connection is closed once it has not finished what it began.
TEST_F(PermitdGuard, SlowAndUnfinishedConnectionsAreClosed) {
  start({"--client-timeout", "1"});
  const std::string ack = h2::frame(h2::kSettings, h2::kAck, 0);
  const std::string headers =
      h2::frame(h2::kHeaders, h2::kEndHeaders, 1, h2::call_headers(kGuidePath));
  struct Case {
    const char* name;
    std::string sent;
    bool trickle;  // one more byte of a frame every 300 ms
  } cases[] = {
      {"SETTINGS never acknowledged", h2::opening(), false},
      {"a request never finished", h2::opening() + ack + headers, false},
      {"a request's message half sent",
       h2::opening() + ack + headers +
           h2::frame(h2::kData, 0, 1, h2::grpc_message("")).substr(0, 12),
       false},
      {"a frame sent a byte at a time", h2::opening() + ack, true},
  };
  under_attack([&](const std::function<bool()>& over) {
    std::vector<std::unique_ptr<h2::RawConnection>> slow;
    for (const Case& c : cases) {
      slow.push_back(std::make_unique<h2::RawConnection>(port_));
      EXPECT_TRUE(slow.back()->send(c.sent)) << c.name;
    }
    const std::string trickled = h2::frame(h2::kWindowUpdate, 0, 0, std::string("\0\0\x10\0", 4));
    const auto began = Clock::now();
    std::vector<bool> closed(std::size(cases), false);
    for (size_t sent = 0; !over(); ++sent) {
      for (size_t i = 0; i < std::size(cases); ++i) {
        if (closed[i]) continue;
        if (cases[i].trickle) slow[i]->send(trickled.substr(sent % trickled.size(), 1));
        closed[i] = slow[i]->closed_within(0ms);
      }
      std::this_thread::sleep_for(300ms);
    }
    for (size_t i = 0; i < std::size(cases); ++i)
      EXPECT_TRUE(closed[i])
          << cases[i].name << " still open after "
          << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count()
          << " ms";
  });
}

// Starts the service with an administrator and `licenses` licenses (and
// `more` arguments), and logs in: the administrator's token, or "" when
// the login failed.
std::string PermitdGuard::start_with_licenses(int licenses, std::vector<std::string> more) {
  const std::string password_file =
      ::testing::TempDir() + "permitd_guard_" + std::to_string(::getpid()) + "_password";
  std::ofstream(password_file) << "a long enough password\n";
  std::vector<std::string> args{
      "--admin-name",          "admin",       "--admin-email",      "admin@example.com",
      "--admin-password-file", password_file, "--preload-licenses", std::to_string(licenses)};
  args.insert(args.end(), more.begin(), more.end());
  start(std::move(args));
  std::remove(password_file.c_str());
  if (!service_ || !service_->ok()) return "";
  auto stub = license::LicenseManager::NewStub(
      grpc::CreateChannel(service_->address(), grpc::InsecureChannelCredentials()));
  grpc::ClientContext ctx;
  license::User::LoginRequest req;
  req.set_username("admin");
  req.set_password("a long enough password");
  license::User::LoginResponse resp;
  return stub->UserLogin(&ctx, req, &resp).ok() ? resp.access_token() : "";
}

// Logged-in callers asking for pages far larger than the cap, in a loop:
// each gets the capped page, told so by the reply, and the others are
// served meanwhile.
TEST_F(PermitdGuard, BigPagesFromManyCallersAreCut) {
  const std::string token = start_with_licenses(20000);
  ASSERT_FALSE(token.empty());
  auto stub = license::LicenseManager::NewStub(
      grpc::CreateChannel(service_->address(), grpc::InsecureChannelCredentials()));
  std::atomic<int> failures{0}, wrong_pages{0}, pages{0};
  under_attack([&](const std::function<bool()>& over) {
    std::vector<std::thread> callers;
    callers.reserve(16);
    for (int i = 0; i < 16; ++i)
      callers.emplace_back([&] {
        while (!over()) {
          grpc::ClientContext ctx;
          ctx.AddMetadata("authorization", token);
          license::License::ListFilterRequest req;
          req.set_page_size(1'000'000);
          license::License::ListFilterResponse resp;
          if (!stub->GetLicenseList(&ctx, req, &resp).ok())
            ++failures;
          else if (resp.page_size() != 1000 || resp.licenses_size() != 1000)
            ++wrong_pages;
          ++pages;
        }
      });
    for (auto& c : callers) c.join();
  });
  EXPECT_GT(pages.load(), 0);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(wrong_pages.load(), 0);
  memory_given_back();
}

// Clients one after another, each on a connection of its own and more than
// a crowd's worth of them, each asking for the same large page: what one
// call freed is kept for the next, so that after the first few a call
// faults in few pages, and the service's memory does not grow with the
// number of clients. (What a crowd took is handed back: see the attacks.)
TEST_F(PermitdGuard, ClientsOneAfterAnotherKeepTheMemoryTheirCallsFreed) {
  if (!kTimingChecked) GTEST_SKIP() << "the sanitizers' allocator is not the C library's heap";
  constexpr int kRows = 20000;
  const std::string token = start_with_licenses(kRows, {"--max-page-size", std::to_string(kRows)});
  ASSERT_FALSE(token.empty());
  auto one_client = [&] {
    grpc::ChannelArguments args;
    args.SetInt("grpc.use_local_subchannel_pool", 1);  // a connection of its own
    auto stub = license::LicenseManager::NewStub(
        grpc::CreateCustomChannel(service_->address(), grpc::InsecureChannelCredentials(), args));
    grpc::ClientContext ctx;
    ctx.AddMetadata("authorization", token);
    license::License::ListFilterRequest req;
    req.set_page_size(kRows);
    license::License::ListFilterResponse resp;
    return stub->GetLicenseList(&ctx, req, &resp).ok() && resp.licenses_size() == kRows;
  };
  constexpr int kWarmUp = 3;
  constexpr int kClients = 32;  // twice the 16 that make a crowd
  for (int i = 0; i < kWarmUp; ++i) ASSERT_TRUE(one_client());
  const long rss_warm = rss_kib(pid());
  // A page of the rows alone: each License row takes well over 200 bytes.
  constexpr long kPagePages = kRows * 200L / 4096;
  int paid_again = 0;
  std::string faults;
  for (int i = 0; i < kClients; ++i) {
    const long before = minor_faults(pid());
    ASSERT_TRUE(one_client()) << "client " << i;
    const long took = minor_faults(pid()) - before;
    faults += " " + std::to_string(took);
    if (took >= kPagePages) ++paid_again;
  }
  const long rss_after = rss_kib(pid());
  std::printf("faults a call:%s; RSS %ld KiB after the warm-up, %ld KiB after %d clients\n",
              faults.c_str(), rss_warm, rss_after, kClients);
  // A new server thread now and then pays for its pages once.
  EXPECT_LE(paid_again, kClients / 8) << "faults a call:" << faults;
  // What is kept is bounded (64 MiB of freed memory on a heap), not one
  // page's worth for each client: 32 pages would be some 800 MiB.
  EXPECT_LT(rss_after, rss_warm + 128L * 1024);
}

// With the idle limit shortened: a connection that opened HTTP/2 and makes
// no call is closed soon after it, while a client calling every 100 ms for
// longer than the limit keeps its connection all along.
TEST_F(PermitdGuard, IdleConnectionsAreClosedAndBusyOnesKept) {
  constexpr std::chrono::milliseconds kIdleLimit = 1s;
  start({"--idle-timeout", "1"});
  NormalClient busy(service_->address(), pid(), 100ms);
  ASSERT_TRUE(busy.wait_for_calls(1, 10s)) << busy.last_failure();
  const auto busy_since = Clock::now();

  h2::RawConnection idle(port_);
  ASSERT_TRUE(idle.send(h2::opening() + h2::frame(h2::kSettings, h2::kAck, 0)));
  const auto opened = Clock::now();
  EXPECT_TRUE(idle.closed_within(5000ms));
  const auto idle_for = Clock::now() - opened;
  EXPECT_GE(idle_for, kIdleLimit / 2);

  // Once READY, the busy channel's state changes only if its connection is
  // closed.
  const auto busy_until = busy_since + kIdleLimit * 5 / 2;
  bool left_ready = false;
  while (!left_ready && Clock::now() < busy_until)
    left_ready = busy.channel().WaitForStateChange(
        GRPC_CHANNEL_READY, std::chrono::system_clock::now() + (busy_until - Clock::now()));
  EXPECT_FALSE(left_ready) << "the busy connection left READY";
  busy.stop();
  const NormalClient::Calls calls = busy.calls();
  EXPECT_EQ(busy.failures(), 0) << busy.last_failure();
  EXPECT_GE(calls.back().began - calls.front().began, 2 * kIdleLimit);
  std::printf("idle connection closed after %lld ms; busy client: %zu calls over %lld ms\n",
              ms(idle_for), calls.size(), ms(calls.back().began - calls.front().began));
}

// Connections of `all` still open, once no more than `most` are or `limit`
// has passed.
int open_connections(const std::vector<std::unique_ptr<h2::RawConnection>>& all, int most,
                     Clock::duration limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    int open = 0;
    for (const auto& c : all) open += c->closed_within(0ms) ? 0 : 1;
    if (open <= most || Clock::now() >= end) return open;
    std::this_thread::sleep_for(10ms);
  }
}

// With room for 8 connections, held by connections without a call: each
// newcomer takes the place of one of them, so that a client that comes
// then is still served and the service keeps to its 8.
TEST_F(PermitdGuard, ConnectionsBeyondTheLimitMakeRoom) {
  constexpr int kMax = 8;
  start({"--max-connections", std::to_string(kMax)});
  std::vector<std::unique_ptr<h2::RawConnection>> idle;
  for (int i = 0; i < kMax + 4; ++i) {
    idle.push_back(std::make_unique<h2::RawConnection>(port_));
    ASSERT_TRUE(idle.back()->send(h2::opening() + h2::frame(h2::kSettings, h2::kAck, 0))) << i;
  }
  EXPECT_EQ(open_connections(idle, kMax, 3s), kMax);
  // The oldest made room: the first four are the ones closed.
  auto which_open = [&] {
    std::string open;
    for (size_t i = 0; i < idle.size(); ++i)
      if (!idle[i]->closed_within(0ms)) open += " " + std::to_string(i);
    return open;
  };
  EXPECT_EQ(which_open(), " 4 5 6 7 8 9 10 11");

  NormalClient normal(service_->address(), pid());
  EXPECT_TRUE(normal.wait_for_calls(20, 10s));
  normal.stop();
  EXPECT_EQ(normal.failures(), 0) << normal.last_failure();
  // The normal client's connection is one of the 8.
  const int open = open_connections(idle, kMax - 1, 2s);
  EXPECT_EQ(open, kMax - 1);
  EXPECT_EQ(which_open(), " 5 6 7 8 9 10 11");
  std::printf("idle connections still open: %d of %zu; normal client: %zu calls\n", open,
              idle.size(), normal.calls().size());
}

}  // namespace
}  // namespace e2e
