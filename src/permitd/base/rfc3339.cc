/*
 * Splits a time into calendar date and time of day in UTC and prints both at fixed width.
 */
#include "permitd/base/rfc3339.h"

#include <cstdio>

namespace permitd {

std::string format_rfc3339(TimePoint t) {
  using namespace std::chrono;
  // floor, unlike a cast, rounds down before 1970 too: half a second before the epoch gives
  // 23:59:59 of the previous day.
  auto secs = floor<seconds>(t);
  auto day = floor<days>(secs);
  year_month_day ymd{day};
  hh_mm_ss hms{secs - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

}  // namespace permitd
