// Callers asking the largest page of a long license list must not hold up
// everyone else: a normal client's small lists, timed while 16 callers ask
// for all 100,000 licenses in a loop. The service's rules are driven
// directly, without the transport, so that only its lock is measured. Runs
// alone (RUN_SERIAL); under the sanitizers the same calls run without the
// bound.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "permitd/state/service_state.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(LicenseListLoad, LargestPagesDoNotHoldUpOtherCalls) {
  constexpr size_t kLicenses = 100000;
  permitd::ServiceState state(std::string(32, 'K'), 3600s, permitd::system_clock());
  state.set_max_page_size(kLicenses);
  state.preload_licenses(kLicenses);
  const std::string email = "root@example.com";
  auto code = state.send_code(std::nullopt, email);
  ASSERT_TRUE(code.ok());
  ASSERT_TRUE(state.setup_first_admin({"root", "rootpass", email, code.value()}).ok());
  auto pair = state.login("root", "rootpass");
  ASSERT_TRUE(pair.ok());
  const permitd::Authorization token = pair->access_token;

  // 16 callers asking for every license until the normal client is done.
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> large_pages{0}, large_failures{0};
  std::vector<std::thread> hogs;
  hogs.reserve(16);
  for (int i = 0; i < 16; ++i)
    hogs.emplace_back([&] {
      while (!stop) {
        auto page = state.list_licenses(token, {1, kLicenses});
        if (page.ok() && page->items.size() == kLicenses)
          ++large_pages;
        else
          ++large_failures;
      }
    });
  while (large_pages == 0 && large_failures == 0) std::this_thread::yield();

  // The normal client: small pages, one after another, for at most 200
  // calls or 3 s.
  std::vector<double> ms;
  uint64_t failures = 0;
  const auto until = Clock::now() + 3s;
  while (ms.size() < 200 && Clock::now() < until) {
    const auto start = Clock::now();
    auto page = state.list_licenses(token, {});
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!page.ok() || page->items.size() != permitd::kDefaultPageSize || page->total != kLicenses)
      ++failures;
  }
  stop = true;
  for (auto& t : hogs) t.join();

  EXPECT_EQ(failures, 0u);
  EXPECT_EQ(large_failures, 0u);
  EXPECT_GT(large_pages, 0u);
  std::sort(ms.begin(), ms.end());
  const double p50 = ms[ms.size() / 2];
  const double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  std::printf(
      "normal client: %zu calls, median %.1f ms, p99 %.1f ms, worst %.1f ms; %llu largest "
      "pages\n",
      ms.size(), p50, p99, ms.back(), static_cast<unsigned long long>(large_pages.load()));
  // Held behind the largest pages, a call waits seconds. What is left is
  // waiting for a core: 17 busy threads share two here, with other work
  // beside them, and that alone reaches a few hundred milliseconds.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(p99, 1000.0);
#endif
}

}  // namespace
}  // namespace e2e
