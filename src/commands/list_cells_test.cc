#include "commands/list_cells.h"

#include <gtest/gtest.h>

#include <string_view>

#include "support/local_zone.h"

namespace {

TEST_F(LocalZone, FormatExpiration) {
  struct Case {
    const char* zone;
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"UTC", "", "-"},
      {"UTC", "never", "never"},
      {"UTC", "2025-03-01", "2025-03-01"},
      {"UTC", "2025-02-30T12:00:00Z", "2025-02-30T12:00:00Z"},
      {"UTC", "0001-01-01T00:00:00Z", "Unlimited"},
      {"UTC", "0001-06-30T12:00:00+08:00", "Unlimited"},
      {"UTC", "0000-12-31T23:00:00-05:00", "Unlimited"},
      {"UTC", "0002-01-01T00:00:00Z", "0002-01-01 00:00:00"},
      // year 2 as written, year 1 once moved to UTC: only the text decides
      {"UTC", "0002-01-01T00:00:00+01:00", "0001-12-31 23:00:00"},
      {"UTC", "2025-03-01T12:00:00Z", "2025-03-01 12:00:00"},
      {"UTC-8", "2025-03-01T12:00:00Z", "2025-03-01 20:00:00"},
      {"UTC", "2025-03-01T12:00:00.5+02:00", "2025-03-01 10:00:00"},
      {"UTC", "2025-03-01T00:30:00+01:00", "2025-02-28 23:30:00"},
      {"UTC", "2024-03-01T00:30:00+01:00", "2024-02-29 23:30:00"},
      {"UTC-8", "2025-12-31T20:00:00-00:00", "2026-01-01 04:00:00"},
      {"UTC", "9999-12-31T23:59:59-23:59", "10000-01-01 23:58:59"},
      // a zone with daylight saving: the offset is looked up for each time
      {"EST5EDT,M3.2.0,M11.1.0", "2025-01-15T12:00:00Z", "2025-01-15 07:00:00"},
      {"EST5EDT,M3.2.0,M11.1.0", "2025-07-15T12:00:00Z", "2025-07-15 08:00:00"},
  };
  for (const auto& c : cases) {
    use_zone(c.zone);
    EXPECT_EQ(formatExpiration(c.in), c.want) << c.zone << " " << c.in;
  }
}

TEST_F(LocalZone, FormatCreateTime) {
  struct Case {
    const char* zone;
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"UTC", "", "-"},
      {"UTC", "2025-03-01", "2025-03-01"},
      {"UTC", "2025-03-01T24:00:00Z", "2025-03-01T24:00:00Z"},
      {"UTC", "0001-01-01T00:00:00Z", "0001-01-01 00:00:00"},
      {"UTC", "0000-01-01T00:00:00+01:00", "-0001-12-31 23:00:00"},
      {"UTC", "2025-03-01T12:00:00Z", "2025-03-01 12:00:00"},
      {"UTC-8", "2025-03-01T12:00:00Z", "2025-03-01 20:00:00"},
      {"UTC", "2025-03-01T12:00:00.5+02:00", "2025-03-01 10:00:00"},
  };
  for (const auto& c : cases) {
    use_zone(c.zone);
    EXPECT_EQ(format_create_time(c.in), c.want) << c.zone << " " << c.in;
  }
}

}  // namespace
