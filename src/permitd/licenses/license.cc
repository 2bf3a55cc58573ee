/*
 * Fills in and checks the limits of a license request, works out when the license ends and makes
 * its key. Defaults and allowed ranges both come from the published application defaults, looked
 * up by the keys that limit_fields gives. Defaults have to be filled in before validation, because
 * a limit left at 0 lies below the published minimum of 1 and would be refused. The expiration
 * relies on a unit and length that have passed validation.
 */
#include "permitd/licenses/license.h"

#include <charconv>
#include <chrono>

#include "permitd/base/secure_random.h"
#include "permitd/licenses/license_defaults.h"

namespace permitd {

namespace {
// Times are kept as system_clock time points (nanoseconds since 1970), which
// end in April 2262: the last whole year they hold is the last an expiration
// may fall in.
constexpr int64_t kLastYear = 2261;

Failure invalid(std::string message) { return fail(Code::kInvalidArgument, std::move(message)); }

// The published custom field `key` of `application`; null when none.
const CustomFieldDefault* published_field(const std::vector<ApplicationDefaults>& all,
                                          std::string_view application, std::string_view key) {
  for (const auto& app : all)
    if (app.application == application)
      for (const auto& f : app.custom_fields)
        if (f.key == key) return &f;
  return nullptr;
}

// The limits of a license as (published key, value) pairs.
std::vector<std::pair<const char*, int32_t*>> limit_fields(CustomLimits& limits) {
  // The pointers lead into `limits`, so they hold only while it lives and keeps the same
  // alternative; writing through them changes it.
  if (auto* t = std::get_if<TarvoLimits>(&limits))
    return {{"tarvo_max_service_nodes", &t->max_service_nodes},
            {"tarvo_max_clients", &t->max_clients}};
  if (auto* m = std::get_if<MorvaneLimits>(&limits))
    return {{"morv_max_monitoring_clients", &m->max_monitoring_clients}};
  return {};
}

Outcome<Done> check_limit_ranges(const LicenseRequest& req) {
  const auto all = application_defaults();
  // limit_fields needs an object it can write to, so a copy stands in for the const request.
  CustomLimits limits = req.limits;
  for (auto [key, value] : limit_fields(limits)) {
    const CustomFieldDefault* f = published_field(all, req.application, key);
    if (!f || f->range.size() != 2) continue;
    if (*value < f->range[0] || *value > f->range[1])
      return invalid("invalid " + std::string(key) + ": must be " + std::to_string(f->range[0]) +
                     " to " + std::to_string(f->range[1]));
  }
  return Done{};
}
}  // namespace

LicenseRequest with_default_limits(LicenseRequest req) {
  const auto all = application_defaults();
  for (auto [key, value] : limit_fields(req.limits)) {
    const CustomFieldDefault* f = published_field(all, req.application, key);
    // Limits of an unknown or of the other application find no field and keep their 0;
    // validate_license_request refuses such a request.
    if (*value != 0 || !f) continue;
    const std::string& d = f->default_value;
    // For tarvo, a max_clients of 0 becomes 100 here.
    std::from_chars(d.data(), d.data() + d.size(), *value);
  }
  return req;
}

Outcome<Done> validate_license_request(const LicenseRequest& req) {
  const bool tarvo = req.application == "tarvo";
  const bool morvane = req.application == "morvane";
  if (!tarvo && !morvane) return invalid("invalid application: expected tarvo or morvane");
  if (req.license_type != "trial" && req.license_type != "official")
    return invalid("invalid license type: expected trial or official");
  const std::string& unit = req.period_unit;
  if (unit != "day" && unit != "month" && unit != "year" && unit != "unlimited")
    return invalid("invalid period unit: expected day, month, year or unlimited");
  if (unit != "unlimited" && req.period_length < 1)
    return invalid("invalid period length: must be at least 1");
  if (unit == "unlimited" && req.period_length != 0)
    return invalid("invalid period length: must be 0 for unlimited");
  if (req.device_id.empty()) return invalid("device id must not be empty");
  if (tarvo && std::holds_alternative<MorvaneLimits>(req.limits))
    return invalid("custom fields of morvane given for application tarvo");
  if (morvane && std::holds_alternative<TarvoLimits>(req.limits))
    return invalid("custom fields of tarvo given for application morvane");
  if (std::holds_alternative<std::monostate>(req.limits))
    return invalid("custom fields of " + req.application + " are missing");
  // Comes last: a limit of the other application has no published field and would be skipped, so
  // the checks above must have refused it already.
  return check_limit_ranges(req);
}

Outcome<std::optional<TimePoint>> license_expiration(TimePoint created, std::string_view unit,
                                                     int32_t length) {
  using namespace std::chrono;
  if (unit == "unlimited") return std::optional<TimePoint>{};
  const Failure too_long = invalid("the period ends after the year " + std::to_string(kLastYear));
  auto day = floor<days>(created);
  // Set aside and added back at the end, since the calendar steps work on whole days.
  auto time_of_day = created - day;
  year_month_day ymd{day};
  int64_t y = static_cast<int>(ymd.year());
  int64_t m = static_cast<unsigned>(ymd.month());
  if (unit == "day") {
    // Checked before adding so that the day count cannot overflow.
    if (length > (kLastYear - y + 1) * 366) return too_long;
    auto end = day + days{length};
    if (static_cast<int>(year_month_day{end}.year()) > kLastYear) return too_long;
    return std::optional<TimePoint>{end + time_of_day};
  }
  // Months are counted from year 0 with January as 0, so division gives the year and the remainder
  // the month: 31 January 2025 plus one month is 2025 * 12 + 0 + 1 = 24301, which is year 2025,
  // remainder 1, February.
  int64_t months_total =
      y * 12 + (m - 1) + (unit == "month" ? int64_t{length} : int64_t{length} * 12);
  int64_t ny = months_total / 12;
  if (ny > kLastYear) return too_long;
  year_month_day target{year{static_cast<int>(ny)},
                        month{static_cast<unsigned>(months_total % 12 + 1)}, ymd.day()};
  // 31 February does not exist, so that example ends on 28 February 2025, as does 29 February 2024
  // plus one year.
  if (!target.ok()) target = year_month_day_last{target.year(), month_day_last{target.month()}};
  return std::optional<TimePoint>{sys_days{target} + time_of_day};
}

std::string make_license_key() {
  std::string chars = random_chars(20, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  std::string key;
  // Five characters at a time, with a dash before each group but the first: 23 characters in all.
  for (size_t i = 0; i < chars.size(); i += 5) {
    if (!key.empty()) key += '-';
    key.append(chars, i, 5);
  }
  return key;
}

}  // namespace permitd
