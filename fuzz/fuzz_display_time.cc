// Expiration and creation times come from the service as text: reading and
// showing them must never crash, and what is shown must be a real local
// time within a day of the instant.
//
// The zone is fixed to one with a half-hour offset and daylight saving, so
// that conversions cross day, month and year ends and summer time changes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "commands/list_cells.h"
#include "fuzz_check.h"

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// "YYYY-MM-DD HH:MM:SS" with a year of four or more digits, maybe signed.
bool display_shape(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  size_t year = 0;
  while (year < s.size() && digit(s[year])) ++year;
  if (year < 4 || s.size() != year + 15) return false;
  std::string_view rest = s.substr(year);
  const char* shape = "-00-00 00:00:00";
  for (size_t k = 0; k < rest.size(); ++k) {
    if (shape[k] == '0' ? !digit(rest[k]) : rest[k] != shape[k]) return false;
  }
  return true;
}

void check_display(const ParsedTime& t, const std::string& shown) {
  FUZZ_CHECK(display_shape(shown), shown.c_str());
  if (shown[0] == '-' || shown.size() != 19) return;
  // Read back as a UTC time it must be a valid date and lie within the
  // largest zone offset of the instant.
  std::optional<ParsedTime> back =
      parse_rfc3339(shown.substr(0, 10) + "T" + shown.substr(11) + "Z");
  FUZZ_CHECK(back.has_value(), "not a calendar date and time");
  std::int64_t shift = unix_seconds(*back) - unix_seconds(t);
  FUZZ_CHECK(shift >= -14 * 3600 && shift <= 14 * 3600,
             "shown more than a day away from the instant");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("TZ", "NST3:30NDT,M3.2.0,M11.1.0", 1);
  ::tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz_text(data, size);
  std::optional<ParsedTime> t = parse_rfc3339(text);
  std::string expiration = formatExpiration(text);
  std::string created = format_create_time(text);

  if (text.empty()) {
    FUZZ_CHECK(expiration == "-" && created == "-", "empty time not shown as -");
    return 0;
  }
  if (!t) {
    FUZZ_CHECK(expiration == text && created == text, "unparsed time not shown as it is");
    return 0;
  }
  FUZZ_CHECK(t->year >= 0 && t->year <= 9999 && t->month >= 1 && t->month <= 12 && t->day >= 1 &&
                 t->day <= 31 && t->hour <= 23 && t->minute <= 59 && t->second <= 59 &&
                 t->offset_seconds > -86400 && t->offset_seconds < 86400,
             "field out of range");
  check_display(*t, created);
  if (t->year <= 1) {
    FUZZ_CHECK(expiration == "Unlimited", "year 1 or less is not Unlimited");
  } else {
    FUZZ_CHECK(expiration == created, "expiration and creation shown differently");
  }
  return 0;
}
