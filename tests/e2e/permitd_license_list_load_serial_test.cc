// Callers asking the largest page of a long license list must not hold up
// everyone else. The service's rules are driven directly, without the
// transport, so that only its lock is measured. Runs alone (RUN_SERIAL);
// under the sanitizers the same calls run without the bound.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "permitd/state/service_state.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct LoadCase {
  const char* name;
  uint64_t max_page_size;  // the service's cap
  double p99_bound_ms;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// The normal client's small lists, timed while 16 callers ask for every
// license in a loop: once with the cap lifted, so that each of their pages
// holds all 100,000 rows (a call held behind them waits seconds), and once
// at the service's own cap, where their asks are cut to it. What is left of
// the normal client's time is waiting for a core: 17 busy threads share two
// here, which for the uncapped pages alone reaches a few hundred
// milliseconds.
class LicenseListLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LicenseListLoad, LargestPagesDoNotHoldUpOtherCalls) {
  constexpr size_t kLicenses = 100000;
  const LoadCase& c = GetParam();
  permitd::ServiceState state(std::string(32, 'K'), 3600s, permitd::system_clock());
  state.set_max_page_size(c.max_page_size);
  state.preload_licenses(kLicenses);
  const std::string email = "root@example.com";
  auto code = state.send_code(std::nullopt, email);
  ASSERT_TRUE(code.ok());
  ASSERT_TRUE(state.setup_first_admin({"root", "rootpass", email, code.value()}).ok());
  auto pair = state.login("root", "rootpass");
  ASSERT_TRUE(pair.ok());
  const permitd::Authorization token = pair->access_token;
  const size_t large_rows = std::min<uint64_t>(kLicenses, c.max_page_size);

  // 16 callers asking for every license until the normal client is done.
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> large_pages{0}, large_failures{0};
  std::vector<std::thread> hogs;
  hogs.reserve(16);
  for (int i = 0; i < 16; ++i)
    hogs.emplace_back([&] {
      while (!stop) {
        auto page = state.list_licenses(token, {1, 1'000'000});
        if (page.ok() && page->items.size() == large_rows)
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
      "%s: normal client: %zu calls, median %.1f ms, p99 %.1f ms, worst %.1f ms; %llu pages of "
      "%zu rows\n",
      c.name, ms.size(), p50, p99, ms.back(), static_cast<unsigned long long>(large_pages.load()),
      large_rows);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(p99, c.p99_bound_ms);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LicenseListLoad,
    ::testing::Values(LoadCase{"EveryLicense", 100000, 1000.0},
                      LoadCase{"DefaultCap", permitd::kDefaultMaxPageSize, 100.0}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
