#pragma once
// The list tables' time cells' cases, kept once: list_cells_test checks the
// cells against them, and the fuzz seed writer (fuzz/write_seeds.cc) starts
// the time display's fuzzing from the service's texts.

#include <string_view>
#include <vector>

namespace test_cases {

// A local time zone, a time as the service sends it, and the cell shown.
struct TimeCellCase {
  const char* zone;
  std::string_view in;
  std::string_view want;
};

inline std::vector<TimeCellCase> expiration_cell_cases() {
  return {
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
}

inline std::vector<TimeCellCase> create_time_cell_cases() {
  return {
      {"UTC", "", "-"},
      {"UTC", "2025-03-01", "2025-03-01"},
      {"UTC", "2025-03-01T24:00:00Z", "2025-03-01T24:00:00Z"},
      {"UTC", "0001-01-01T00:00:00Z", "0001-01-01 00:00:00"},
      {"UTC", "0000-01-01T00:00:00+01:00", "-0001-12-31 23:00:00"},
      {"UTC", "2025-03-01T12:00:00Z", "2025-03-01 12:00:00"},
      {"UTC-8", "2025-03-01T12:00:00Z", "2025-03-01 20:00:00"},
      {"UTC", "2025-03-01T12:00:00.5+02:00", "2025-03-01 10:00:00"},
  };
}

}  // namespace test_cases
