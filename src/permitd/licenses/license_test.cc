/*
 * Checks the rules for license requests, the arithmetic of expiry dates and the form of license
 * keys. The request tests build or edit a LicenseRequest, hand it to validate_license_request and
 * compare the outcome down to the exact message, so rewording a refusal breaks them. The expiry
 * tests give license_expiration a creation time and a period and read the result back as RFC 3339
 * text. No test leaves state behind for another.
 */
#include "permitd/licenses/license.h"

#include <gtest/gtest.h>

#include <regex>

#include "permitd/base/rfc3339.h"

namespace permitd {
namespace {

LicenseRequest valid_tarvo() {
  return LicenseRequest{"tarvo", "trial", "day", 7, "dev-1", TarvoLimits{3, 30}};
}

TEST(LicenseRequestRules, AcceptsEachApplicationWithItsOwnLimitsAtTheEndsOfTheirRanges) {
  for (auto limits : {TarvoLimits{1, 1}, TarvoLimits{1000, 100000}})
    EXPECT_TRUE(
        validate_license_request(LicenseRequest{"tarvo", "trial", "day", 1, "dev-1", limits}).ok());
  // An unlimited period is sent with length 0; the refusal table below holds lengths that are
  // turned down for it.
  for (int32_t clients : {1, 10000})
    EXPECT_TRUE(validate_license_request(LicenseRequest{"morvane", "official", "unlimited", 0, "d",
                                                        MorvaneLimits{clients}})
                    .ok());
}

TEST(LicenseRequestRules, ALimitOfZeroIsOneNotSentAndTakesThePublishedDefault) {
  // Only the zero is replaced: {0, 7} becomes {10, 7}, so a limit that was sent survives next to
  // one that was filled in.
  LicenseRequest r =
      with_default_limits(LicenseRequest{"tarvo", "trial", "day", 1, "d", TarvoLimits{0, 7}});
  ASSERT_TRUE(std::holds_alternative<TarvoLimits>(r.limits));
  EXPECT_EQ(std::get<TarvoLimits>(r.limits).max_service_nodes, 10);
  EXPECT_EQ(std::get<TarvoLimits>(r.limits).max_clients, 7);
  r = with_default_limits(LicenseRequest{"morvane", "trial", "day", 1, "d", MorvaneLimits{}});
  EXPECT_EQ(std::get<MorvaneLimits>(r.limits).max_monitoring_clients, 50);
  EXPECT_TRUE(validate_license_request(r).ok());
}

TEST(LicenseRequestRules, RefusesWithTheReason) {
  struct Case {
    // A lambda without captures converts to this plain function pointer, so each row can carry its
    // own edit of the request.
    void (*edit)(LicenseRequest&);
    const char* reason;
  } cases[] = {
      {[](LicenseRequest& r) { r.application = "Tarvo"; },
       "invalid application: expected tarvo or morvane"},
      {[](LicenseRequest& r) { r.application = ""; },
       "invalid application: expected tarvo or morvane"},
      {[](LicenseRequest& r) { r.license_type = "free"; },
       "invalid license type: expected trial or official"},
      {[](LicenseRequest& r) { r.period_unit = "week"; },
       "invalid period unit: expected day, month, year or unlimited"},
      {[](LicenseRequest& r) { r.period_length = 0; }, "invalid period length: must be at least 1"},
      {[](LicenseRequest& r) { r.period_length = -1; },
       "invalid period length: must be at least 1"},
      {[](LicenseRequest& r) { r.device_id = ""; }, "device id must not be empty"},
      {[](LicenseRequest& r) { r.limits = MorvaneLimits{1}; },
       "custom fields of morvane given for application tarvo"},
      {[](LicenseRequest& r) {
         r.application = "morvane";
         r.limits = TarvoLimits{};
       },
       "custom fields of tarvo given for application morvane"},
      {[](LicenseRequest& r) { r.limits = std::monostate{}; },
       "custom fields of tarvo are missing"},
      {[](LicenseRequest& r) {
         // Both limits are out of range here and the message names the service nodes, so that
         // limit has to be checked first.
         r.limits = TarvoLimits{-5, -5};
       },
       "invalid tarvo_max_service_nodes: must be 1 to 1000"},
      {[](LicenseRequest& r) {
         r.limits = TarvoLimits{1001, 5};
       },
       "invalid tarvo_max_service_nodes: must be 1 to 1000"},
      {[](LicenseRequest& r) {
         r.limits = TarvoLimits{5, 100001};
       },
       "invalid tarvo_max_clients: must be 1 to 100000"},
      {[](LicenseRequest& r) {
         // The application changes along with the limits; otherwise the mismatch between the two
         // would be reported instead of the range.
         r.application = "morvane";
         r.limits = MorvaneLimits{-1};
       },
       "invalid morv_max_monitoring_clients: must be 1 to 10000"},
      {[](LicenseRequest& r) {
         r.period_unit = "unlimited";
         // The smallest int32_t, written as a subtraction because 2147483648 alone does not fit an
         // int.
         r.period_length = -2147483647 - 1;
       },
       "invalid period length: must be 0 for unlimited"},
      {[](LicenseRequest& r) {
         r.period_unit = "unlimited";
         r.period_length = 3;
       },
       "invalid period length: must be 0 for unlimited"},
  };
  for (const auto& c : cases) {
    // Each row edits a fresh request, so no edit carries over into the next case.
    LicenseRequest r = valid_tarvo();
    c.edit(r);
    auto v = validate_license_request(r);
    ASSERT_FALSE(v.ok()) << c.reason;
    EXPECT_EQ(v.error().code, Code::kInvalidArgument);
    EXPECT_EQ(v.error().message, c.reason);
  }
}

TimePoint at(int y, unsigned m, unsigned d, int hour = 0) {
  using namespace std::chrono;
  return sys_days{year{y} / month{m} / day{d}} + hours{hour};
}

TEST(LicenseExpiration, AddsCalendarPeriodsKeepingTheTimeOfDay) {
  // A day the target month lacks becomes that month's last day: 31 January plus one month is 28
  // February in 2025 and 29 February in 2024, and 29 February 2024 plus one year is 28 February
  // 2025.
  struct Case {
    TimePoint created;
    const char* unit;
    int32_t length;
    const char* expected;  // nullptr: never expires
  } cases[] = {
      {at(2025, 3, 1, 12), "day", 7, "2025-03-08T12:00:00Z"},
      {at(2024, 12, 31), "day", 1, "2025-01-01T00:00:00Z"},
      {at(2025, 1, 31, 9), "month", 1, "2025-02-28T09:00:00Z"},
      {at(2024, 1, 31), "month", 1, "2024-02-29T00:00:00Z"},
      {at(2025, 11, 15), "month", 3, "2026-02-15T00:00:00Z"},
      {at(2024, 2, 29), "year", 1, "2025-02-28T00:00:00Z"},
      {at(2025, 6, 1), "year", 10, "2035-06-01T00:00:00Z"},
      {at(2025, 6, 1), "unlimited", 0, nullptr},
  };
  for (const auto& c : cases) {
    auto e = license_expiration(c.created, c.unit, c.length);
    ASSERT_TRUE(e.ok()) << c.unit << " " << c.length;
    // A period without an end is a success holding an empty optional, not an error.
    if (!c.expected) {
      EXPECT_FALSE(e.value().has_value());
      continue;
    }
    ASSERT_TRUE(e.value().has_value());
    EXPECT_EQ(format_rfc3339(*e.value()), c.expected);
  }
}

TEST(LicenseExpiration, RefusesPeriodsEndingAfterTheLastYearItCanHold) {
  for (const char* unit : {"day", "month", "year"}) {
    auto e = license_expiration(at(2025, 1, 1), unit, 2147483647);
    ASSERT_FALSE(e.ok()) << unit;
    EXPECT_EQ(e.error().code, Code::kInvalidArgument);
  }
  // 2025 + 236 = 2261 is the last year accepted. In months, 236 * 12 + 11 = 2843 reach December
  // 2261, while 237 * 12 = 2844 reach January 2262 and are refused. The 90,000 days are about 246
  // years and end well past the limit.
  EXPECT_TRUE(license_expiration(at(2025, 1, 1), "year", 236).ok());
  EXPECT_FALSE(license_expiration(at(2025, 1, 1), "year", 237).ok());
  EXPECT_TRUE(license_expiration(at(2025, 1, 1), "month", 236 * 12 + 11).ok());
  EXPECT_FALSE(license_expiration(at(2025, 1, 1), "month", 237 * 12).ok());
  EXPECT_FALSE(license_expiration(at(2025, 1, 1), "day", 90'000).ok());
}

TEST(LicenseKey, HasFourGroupsOfFiveAndDiffers) {
  const std::regex form("[A-Z0-9]{5}-[A-Z0-9]{5}-[A-Z0-9]{5}-[A-Z0-9]{5}");
  std::string a = make_license_key();
  // regex_match must cover the whole string, so extra characters before or after the four groups
  // fail too.
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_NE(a, make_license_key());
}

}  // namespace
}  // namespace permitd
