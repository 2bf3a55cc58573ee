#pragma once
// Times sent by the service as RFC 3339 text, shown in the host's local time
// zone as "YYYY-MM-DD HH:MM:SS".
//
// The local zone is whatever the C library takes from the process
// environment (TZ, else the host's setting); a process that changes TZ must
// call tzset() for the change to be seen.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An RFC 3339 date-time as written: the fields are those of the text, before
// any zone conversion. The fraction of a second is not kept: nothing shows it.
struct ParsedTime {
  int year = 0;  // 0..9999, as written
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int offset_seconds = 0;  // east of UTC; "Z" is 0
};

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)" ('T' and 'Z' upper
// case) with every field in range (a leap second :60 is refused) and nothing
// before or after.
std::optional<ParsedTime> parse_rfc3339(std::string_view text);

// Seconds since 1970-01-01 00:00:00 UTC of `t`.
std::int64_t unix_seconds(const ParsedTime& t);

// `t` in the local time zone as "YYYY-MM-DD HH:MM:SS". The year has at least
// four digits; a year before 1 after conversion is shown with a minus sign.
std::string display_time(const ParsedTime& t);

// The text of a time as shown, held without allocating: the list commands
// format one per row.
struct TimeText {
  char data[40];
  std::size_t size = 0;
  std::string_view view() const { return {data, size}; }
};

// display_time into `out`.
void display_time_into(const ParsedTime& t, TimeText* out);
