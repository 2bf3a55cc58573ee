// A crowd guessing passwords must not hold up everyone else: the service's
// answers to a normal client while 32 callers guess, timed. Runs alone
// (RUN_SERIAL); under the sanitizers the same calls run without the bound.

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "proto/license/license.grpc.pb.h"
#include "support/permitd_service.h"
#include "support/process_runner.h"

namespace e2e {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kTimed = false;
#else
constexpr bool kTimed = true;
#endif

std::unique_ptr<license::LicenseManager::Stub> stub_for(const std::string& address) {
  // A channel each: one shared connection would queue the calls of all.
  grpc::ChannelArguments args;
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  return license::LicenseManager::NewStub(
      grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), args));
}

TEST(LoginFlood, GuessersGetThrottledAndOthersAreAnsweredPromptly) {
  if (std::string why = sandbox_unavailable(); !why.empty()) GTEST_SKIP() << why;
  Sandbox box;
  box.write_file("admin.pw", "correct horse\n");
  // Each refused login is a log line: past its first two lines, the log is
  // drained into /dev/null, so that it never waits for this test to read it.
  PermitdService service({"--admin-name", "admin", "--admin-email", "admin@example.com",
                          "--admin-password-file", box.host_path("admin.pw")},
                         {"/bin/sh", "-c", "\"$0\" \"$@\" | { head -n 2; exec cat >/dev/null; }"});
  ASSERT_TRUE(service.ok());
  auto normal = stub_for(service.address());
  std::string token;
  {
    grpc::ClientContext ctx;
    license::User::LoginRequest req;
    req.set_username("admin");
    req.set_password("correct horse");
    license::User::LoginResponse resp;
    ASSERT_TRUE(normal->UserLogin(&ctx, req, &resp).ok());
    token = resp.access_token();
  }

  // 32 callers for at most 3 s: half guess the administrator's password,
  // half names nobody has, a fresh one at each call.
  std::atomic<bool> stop{false};
  std::atomic<int> throttled{0}, checked{0};
  std::vector<std::thread> guessers;
  for (int t = 0; t < 32; ++t)
    guessers.emplace_back([&, t] {
      auto stub = stub_for(service.address());
      for (int i = 0; !stop && i < 2000; ++i) {
        grpc::ClientContext ctx;
        license::User::LoginRequest req;
        req.set_username(t % 2 ? "admin" : "ghost-" + std::to_string(t) + "-" + std::to_string(i));
        req.set_password("guess-" + std::to_string(i));
        license::User::LoginResponse resp;
        grpc::Status s = stub->UserLogin(&ctx, req, &resp);
        if (s.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED)
          ++throttled;
        else if (s.error_code() == grpc::StatusCode::UNAUTHENTICATED)
          ++checked;
      }
    });

  std::vector<double> ms;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end && ms.size() < 300) {
    grpc::ClientContext ctx;
    ctx.AddMetadata("authorization", token);
    license::License::ListFilterResponse resp;
    const auto t0 = std::chrono::steady_clock::now();
    grpc::Status s = normal->GetLicenseList(&ctx, license::License::ListFilterRequest(), &resp);
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    EXPECT_TRUE(s.ok()) << s.error_message();
  }
  stop = true;
  for (auto& g : guessers) g.join();

  std::sort(ms.begin(), ms.end());
  ASSERT_FALSE(ms.empty());
  const double p50 = ms[ms.size() / 2], p99 = ms[ms.size() * 99 / 100];
  std::printf(
      "license list under 32 guessers: %zu calls, median %.1f ms, p99 %.1f ms; "
      "%d guesses checked, %d throttled\n",
      ms.size(), p50, p99, checked.load(), throttled.load());
  // The administrator's name was tried far more than ten times a minute.
  EXPECT_GT(throttled.load(), 0);
  // With every hash under the service's lock the median alone was a
  // quarter of a second; what is left is waiting for a core among 33
  // threads on a small machine, which the bounds leave room for.
  if (kTimed) {
    EXPECT_LT(p50, 50.0);
    EXPECT_LT(p99, 500.0);
  }
}

}  // namespace
}  // namespace e2e
