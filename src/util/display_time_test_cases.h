#pragma once
// The service time reader's cases, kept once: display_time_test checks the
// reader against them, and the fuzz seed writer (fuzz/write_seeds.cc) starts
// the time display's fuzzing from the texts.

#include <cstdint>
#include <string_view>
#include <vector>

#include "util/display_time.h"

namespace test_cases {

// Times that read, and their fields as written.
struct TimeFieldsCase {
  std::string_view in;
  ParsedTime want;
};

inline std::vector<TimeFieldsCase> time_fields_cases() {
  return {
      {"2025-03-01T12:00:00Z", {2025, 3, 1, 12, 0, 0, 0}},
      {"2025-03-01T12:00:00.5+02:00", {2025, 3, 1, 12, 0, 0, 7200}},
      {"2025-03-01T12:00:00.123456789012-05:30", {2025, 3, 1, 12, 0, 0, -19800}},
      {"0001-06-30T12:00:00+08:00", {1, 6, 30, 12, 0, 0, 28800}},
      {"0000-01-01T00:00:00-00:00", {0, 1, 1, 0, 0, 0, 0}},
      {"2024-02-29T23:59:59+23:59", {2024, 2, 29, 23, 59, 59, 86340}},
      {"2000-02-29T00:00:00Z", {2000, 2, 29, 0, 0, 0, 0}},
      {"9999-12-31T23:59:59Z", {9999, 12, 31, 23, 59, 59, 0}},
  };
}

// Texts that are no time.
inline std::vector<std::string_view> times_rejected() {
  return {
      "",
      "never",
      "2025-03-01",            // bare date
      "2025-03-01T12:00:00",   // no offset
      "2025-03-01 12:00:00Z",  // blank for T
      "2025-03-01t12:00:00Z",  // 'T' and 'Z' are upper case
      "2025-03-01T12:00:00z",
      "2025-02-30T12:00:00Z",  // no such day
      "2023-02-29T12:00:00Z",  // not a leap year
      "1900-02-29T12:00:00Z",  // century, not a leap year
      "2025-04-31T12:00:00Z",
      "2025-00-01T12:00:00Z",
      "2025-13-01T12:00:00Z",
      "2025-03-00T12:00:00Z",
      "2025-03-01T24:00:00Z",
      "2025-03-01T12:60:00Z",
      "2025-12-31T23:59:60Z",   // leap second
      "2025-03-01T12:00:00.Z",  // empty fraction
      "2025-03-01T12:00:00,5Z",
      "2025-03-01T12:00:00+24:00",
      "2025-03-01T12:00:00+08:60",
      "2025-03-01T12:00:00+0800",
      "2025-03-01T12:00:00+08",
      "2025-03-01T12:00:00Z ",  // trailing text
      " 2025-03-01T12:00:00Z",  // leading text
      "2025-03-01T12:00:00+08:00Z",
      "25-03-01T12:00:00Z",
      "+2025-03-01T12:00:00Z",
      "2025-3-01T12:00:00Z",
      "2025-03-01T1:00:00Z",
  };
}

// Times and their seconds since the epoch.
struct UnixSecondsCase {
  std::string_view in;
  std::int64_t want;
};

inline std::vector<UnixSecondsCase> unix_seconds_cases() {
  return {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T08:00:00+08:00", 0},
      {"1969-12-31T23:59:59Z", -1},
      {"2025-03-01T12:00:00Z", 1740830400},
      {"0001-01-01T00:00:00Z", -62135596800},
      {"0000-03-01T00:00:00Z", -62162035200},
  };
}

}  // namespace test_cases
