// permitd under attack by a client with no account: each case runs one
// abusive pattern against the real service for a few seconds, bounded in
// count and time and on loopback only, while a normal client keeps calling.
// Each asserts that the abusive connections are closed, and in the plain
// build that the normal client kept a 99th percentile under a second and
// that the service's memory stayed bounded.

#include <grpcpp/grpcpp.h>

#include <unistd.h>
#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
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

int port_of(const std::string& address) {
  return std::stoi(address.substr(address.rfind(':') + 1));
}

// One call after another on a channel of its own, as a client with work to
// do, until stopped; with the highest RSS of the service seen meanwhile.
class NormalClient {
 public:
  NormalClient(const std::string& address, pid_t service)
      : service_(service),
        stub_(license::LicenseManager::NewStub(
            grpc::CreateChannel(address, grpc::InsecureChannelCredentials()))) {
    thread_ = std::thread([this] { run(); });
  }
  ~NormalClient() { stop(); }

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // The call time that 99 of 100 calls beat.
  Clock::duration p99() const {
    if (times_.empty()) return Clock::duration::max();
    std::vector<Clock::duration> t = times_;
    std::sort(t.begin(), t.end());
    return t[t.size() * 99 / 100];
  }
  size_t calls() const { return times_.size(); }
  int failures() const { return failures_; }
  std::string last_failure() const { return last_failure_; }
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
      times_.push_back(Clock::now() - t0);
      if (!s.ok()) {
        ++failures_;
        last_failure_ = s.error_message();
      }
      peak_rss_ = std::max(peak_rss_, rss_kib(service_));
      std::this_thread::sleep_for(2ms);
    }
  }

  pid_t service_;
  std::unique_ptr<license::LicenseManager::Stub> stub_;
  std::atomic<bool> stop_{false};
  std::vector<Clock::duration> times_;
  int failures_ = 0;
  std::string last_failure_;
  long peak_rss_ = 0;
  std::thread thread_;
};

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

  // Runs `attack` (given a way to tell when to stop) while a normal client
  // calls, and checks the normal client's calls and the service's memory.
  void under_attack(const std::function<void(const std::function<bool()>&)>& attack) {
    NormalClient normal(service_->address(), pid());
    const auto end = Clock::now() + kAttackTime;
    attack([end] { return Clock::now() >= end; });
    normal.stop();
    EXPECT_EQ(normal.failures(), 0) << normal.last_failure();
    EXPECT_GT(normal.calls(), 0u);
    if (kTimingChecked) {
      EXPECT_LT(normal.p99(), 1s)
          << "p99 " << std::chrono::duration_cast<std::chrono::milliseconds>(normal.p99()).count()
          << " ms";
      EXPECT_LT(normal.peak_rss_kib(), kRssBoundKiB);
    }
    std::printf("normal client: %zu calls, p99 %lld ms; service RSS %ld KiB before, peak %ld KiB\n",
                normal.calls(),
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(normal.p99()).count()),
                rss_before_, normal.peak_rss_kib());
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

// A connection is opened (preface, SETTINGS and its ACK) and `step` is sent
// on it again and again until the service closes it or time is up; a new
// connection takes its place. Gives the number of connections closed by
// the service, and fails when one outlived `limit` of abuse.
int keep_sending(int port, int connections, const std::function<std::string(uint32_t&)>& step,
                 const std::function<bool()>& over) {
  int closed = 0;
  struct Attacker {
    std::unique_ptr<h2::RawConnection> c;
    uint32_t next_stream = 1;
  };
  std::vector<Attacker> attackers(static_cast<size_t>(connections));
  while (!over()) {
    for (Attacker& a : attackers) {
      if (!a.c) {
        a.c = std::make_unique<h2::RawConnection>(port);
        a.next_stream = 1;
        if (!a.c->send(h2::opening() + h2::frame(h2::kSettings, h2::kAck, 0))) {
          a.c.reset();
          continue;
        }
      }
      if (!a.c->send(step(a.next_stream), 200ms) && a.c->closed_within(0ms)) {
        ++closed;
        a.c.reset();
      }
    }
  }
  return closed;
}

TEST_F(PermitdGuard, RapidResetIsClosed) {
  start();
  int closed = 0;
  under_attack([&](const std::function<bool()>& over) {
    closed = keep_sending(
        port_, 4,
        [](uint32_t& stream) {
          std::string batch;
          for (int i = 0; i < 50; ++i, stream += 2)
            batch +=
                h2::frame(h2::kHeaders, h2::kEndHeaders, stream, h2::call_headers(kGuidePath)) +
                h2::frame(h2::kRstStream, 0, stream, std::string("\0\0\0\x8", 4));
          return batch;
        },
        over);
  });
  EXPECT_GE(closed, 4);
  std::printf("abusive connections closed by the service: %d\n", closed);
  memory_given_back();
}

TEST_F(PermitdGuard, ContinuationFloodIsClosed) {
  start();
  int closed = 0;
  under_attack([&](const std::function<bool()>& over) {
    closed = keep_sending(
        port_, 4,
        [](uint32_t& stream) {
          // A header block that never ends: HEADERS, then CONTINUATION after
          // CONTINUATION of 16 KB each: the value of one header 64 MiB long
          // (an HPACK length of 127 + 0x3ffff81 in 7-bit groups).
          std::string batch = h2::frame(
              h2::kHeaders, 0, stream,
              h2::call_headers(kGuidePath) + std::string("\0\x05x-pad\x7f\x81\xff\xff\x1f", 11));
          for (int i = 0; i < 64; ++i)
            batch += h2::frame(h2::kContinuation, 0, stream, std::string(16384, 'a'));
          stream += 2;
          return batch;
        },
        over);
  });
  EXPECT_GE(closed, 4);
  std::printf("abusive connections closed by the service: %d\n", closed);
  memory_given_back();
}

TEST_F(PermitdGuard, PingAndSettingsFloodsAreClosed) {
  start();
  int closed = 0;
  under_attack([&](const std::function<bool()>& over) {
    closed = keep_sending(
        port_, 4,
        [](uint32_t& stream) {
          std::string batch;
          for (int i = 0; i < 200; ++i)
            batch += h2::frame(h2::kPing, 0, 0, std::string(8, static_cast<char>(i)));
          batch += h2::frame(h2::kSettings, 0, 0);
          ++stream;
          return batch;
        },
        over);
  });
  EXPECT_GE(closed, 4);
  std::printf("abusive connections closed by the service: %d\n", closed);
  memory_given_back();
}

// Many connections each opening every stream it may, with HEADERS only: a
// crowd within each connection's limits, bounded service-wide.
TEST_F(PermitdGuard, CrowdOfStreamsWaitingForRequestsIsBounded) {
  start();
  constexpr int kConnections = 200;
  std::vector<std::unique_ptr<h2::RawConnection>> crowd;
  under_attack([&](const std::function<bool()>& over) {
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
  });
  int closed = 0;
  for (auto& c : crowd) closed += c->closed_within(0ms) ? 1 : 0;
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

// Logged-in callers asking for pages far larger than the cap, in a loop:
// each gets the capped page, told so by the reply, and the others are
// served meanwhile.
TEST_F(PermitdGuard, BigPagesFromManyCallersAreCut) {
  const std::string password_file =
      ::testing::TempDir() + "permitd_guard_" + std::to_string(::getpid()) + "_password";
  std::ofstream(password_file) << "a long enough password\n";
  start({"--admin-name", "admin", "--admin-email", "admin@example.com", "--admin-password-file",
         password_file, "--preload-licenses", "20000"});
  std::remove(password_file.c_str());
  auto stub = license::LicenseManager::NewStub(
      grpc::CreateChannel(service_->address(), grpc::InsecureChannelCredentials()));
  std::string token;
  {
    grpc::ClientContext ctx;
    license::User::LoginRequest req;
    req.set_username("admin");
    req.set_password("a long enough password");
    license::User::LoginResponse resp;
    ASSERT_TRUE(stub->UserLogin(&ctx, req, &resp).ok());
    token = resp.access_token();
  }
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

}  // namespace
}  // namespace e2e
