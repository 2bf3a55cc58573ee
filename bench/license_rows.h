#pragma once
// Sample data for the micro-benchmarks, shaped like the stand-in service's
// preloaded licenses: 23-character keys, two applications, two types, one
// creator, and expiration times a minute apart with every fourth one the
// zero time of a license that never expires.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// About as many rows as fit in one reply under the 4 MiB receive limit.
inline constexpr std::size_t kLargestPageRows = 48'000;

inline std::vector<std::string> expiration_times(std::size_t n) {
  std::vector<std::string> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 4 == 3) {
      out.emplace_back("0001-01-01T00:00:00Z");
      continue;
    }
    // From 2025-03-01 00:00 UTC onwards, one minute apart.
    std::size_t minutes = i;
    char buf[32];
    std::snprintf(buf, sizeof buf, "2025-03-%02zuT%02zu:%02zu:00Z", 1 + minutes / 1440 % 28,
                  minutes / 60 % 24, minutes % 60);
    out.emplace_back(buf);
  }
  return out;
}

// The tab-separated text of the license table: the header row and `n` rows.
inline std::string license_rows(std::size_t n) {
  std::string text = "LicenseKey\tApp\tType\tStatus\tCreator\tExpiration\n";
  text.reserve(text.size() + n * 80);
  const std::vector<std::string> times = expiration_times(n);
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned seed = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    for (int g = 0; g < 4; ++g) {
      if (g > 0) text += '-';
      for (int c = 0; c < 5; ++c) {
        seed = seed * 1103515245u + 12345u;
        text += kAlphabet[(seed >> 16) % 36];
      }
    }
    text += i % 2 == 0 ? "\ttarvo\t" : "\tmorvane\t";
    text += i % 3 == 0 ? "official\t" : "trial\t";
    text += i % 5 == 4 ? "inactive\tbench\t" : "active\tbench\t";
    text += times[i].substr(0, 10) + " " + times[i].substr(11, 8);
    text += '\n';
  }
  return text;
}

}  // namespace bench
