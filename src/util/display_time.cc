/*
 * Parses RFC 3339 timestamps and writes them as date and time in the local zone. parse_rfc3339
 * keeps the fields as written, together with their offset, and checks but drops a fraction of a
 * second. unix_seconds folds them into one UTC count, which display_time_into breaks down again
 * through localtime_r or, if that fails, through the calendar arithmetic here.
 */
#include "util/display_time.h"

#include <ctime>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads `n` digits at `s[pos]`; false when any is not a digit.
bool digits(std::string_view s, std::size_t pos, int n, int* out) {
  if (pos + static_cast<std::size_t>(n) > s.size()) return false;
  int v = 0;
  for (int i = 0; i < n; ++i) {
    char c = s[pos + static_cast<std::size_t>(i)];
    if (!is_digit(c)) return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

bool is_leap(std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, for any year.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // Years run from March here, so January and February count to the year before and a leap day
  // comes last.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first: -1 gives -400 / 400 = -1,
  // not era 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // The fraction gives the days before a month counted from March: 31 for April, 61 for May.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 comes out as 0: era 4 gives 584388 days, the day within the era is 135080, and
  // together they are 719468.
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t year;
  int month, day, hour, minute, second;
};

// The UTC calendar fields of `secs`; the inverse of days_from_civil.
Civil civil_from_seconds(std::int64_t secs) {
  std::int64_t days = secs / 86400;
  std::int64_t rem = secs % 86400;
  // One second before the epoch has remainder -1, which becomes 86399 of day -1, that is 23:59:59.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  // Leap days are taken out before dividing by 365. The last term matters only on the final day of
  // an era: 146096 gives 145999 / 365 = 399, where 146000 would give year 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t y = yoe + era * 400 + (m <= 2);
  return {y,
          m,
          d,
          static_cast<int>(rem / 3600),
          static_cast<int>(rem / 60 % 60),
          static_cast<int>(rem % 60)};
}

void put2(char* p, int v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

std::optional<ParsedTime> parse_rfc3339(std::string_view s) {
  ParsedTime t;
  // Fixed part: YYYY-MM-DDTHH:MM:SS
  if (s.size() < 20) return std::nullopt;
  if (!digits(s, 0, 4, &t.year) || s[4] != '-' || !digits(s, 5, 2, &t.month) || s[7] != '-' ||
      !digits(s, 8, 2, &t.day) || s[10] != 'T' || !digits(s, 11, 2, &t.hour) || s[13] != ':' ||
      !digits(s, 14, 2, &t.minute) || s[16] != ':' || !digits(s, 17, 2, &t.second)) {
    return std::nullopt;
  }
  // The month is tested first because days_in_month uses it as an array index.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  // The length check above guarantees that s[19] exists.
  std::size_t pos = 19;
  if (s[pos] == '.') {
    std::size_t start = ++pos;
    while (pos < s.size() && is_digit(s[pos])) ++pos;
    if (pos == start) return std::nullopt;
  }
  if (pos >= s.size()) return std::nullopt;
  char z = s[pos];
  if (z == 'Z') {
    return pos + 1 == s.size() ? std::optional(t) : std::nullopt;
  }
  if (z != '+' && z != '-') return std::nullopt;
  int oh, om;
  // The exact length, six characters from the sign on, is tested before s[pos + 3] is read.
  if (s.size() != pos + 6 || !digits(s, pos + 1, 2, &oh) || s[pos + 3] != ':' ||
      !digits(s, pos + 4, 2, &om) || oh > 23 || om > 59) {
    return std::nullopt;
  }
  // Zones ahead of UTC are positive and unix_seconds subtracts them: 12:00+02:00 is 10:00 UTC.
  t.offset_seconds = (oh * 3600 + om * 60) * (z == '-' ? -1 : 1);
  return t;
}

std::int64_t unix_seconds(const ParsedTime& t) {
  return days_from_civil(t.year, t.month, t.day) * 86400 + std::int64_t{t.hour} * 3600 +
         std::int64_t{t.minute} * 60 + t.second - t.offset_seconds;
}

std::string display_time(const ParsedTime& t) {
  TimeText text;
  display_time_into(t, &text);
  return std::string(text.view());
}

void display_time_into(const ParsedTime& t, TimeText* out) {
  const std::int64_t secs = unix_seconds(t);
  Civil c;
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm;
  // The cast back shows whether time_t could hold the value.
  if (static_cast<std::int64_t>(tt) == secs && localtime_r(&tt, &tm) != nullptr) {
    c = {static_cast<std::int64_t>(tm.tm_year) + 1900,
         tm.tm_mon + 1,
         tm.tm_mday,
         tm.tm_hour,
         tm.tm_min,
         tm.tm_sec};
  } else {
    c = civil_from_seconds(secs);  // no zone information to be had: show UTC
  }

  // "-YYYYYY..." at most: a sign and 19 digits, then "-MM-DD HH:MM:SS".
  static_assert(sizeof out->data >= 1 + 19 + 15);
  char* p = out->data;
  // Negated as unsigned, because the smallest 64-bit value has no positive counterpart.
  std::uint64_t y =
      c.year < 0 ? 0 - static_cast<std::uint64_t>(c.year) : static_cast<std::uint64_t>(c.year);
  if (c.year < 0) *p++ = '-';
  char digits_buf[20];
  int n = 0;
  // Digits come out lowest first and are copied in reverse below; year 0 still yields one, which
  // the padding brings to "0000".
  do {
    digits_buf[n++] = static_cast<char>('0' + y % 10);
    y /= 10;
  } while (y != 0);
  for (int i = n; i < 4; ++i) *p++ = '0';
  while (n > 0) *p++ = digits_buf[--n];
  p[0] = '-';
  put2(p + 1, c.month);
  p[3] = '-';
  put2(p + 4, c.day);
  p[6] = ' ';
  put2(p + 7, c.hour);
  p[9] = ':';
  put2(p + 10, c.minute);
  p[12] = ':';
  put2(p + 13, c.second);
  p += 15;
  out->size = static_cast<std::size_t>(p - out->data);
}
