#pragma once
// A license as the service keeps it, the request that creates one, and the
// rules a request has to meet.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "permitd/base/clock.h"
#include "permitd/base/outcome.h"

namespace permitd {

struct TarvoLimits {
  int32_t max_service_nodes = 0;
  int32_t max_clients = 0;
};

struct MorvaneLimits {
  int32_t max_monitoring_clients = 0;
};

// The custom limits of a license: none, or those of one application.
using CustomLimits = std::variant<std::monostate, TarvoLimits, MorvaneLimits>;

struct LicenseRequest {
  std::string application{};
  std::string license_type{};
  std::string period_unit{};
  int32_t period_length = 0;
  std::string device_id{};
  CustomLimits limits{};
};

inline constexpr const char* kStatusActive = "active";
inline constexpr const char* kStatusInactive = "inactive";

struct License {
  std::string license_key{};
  std::string application{};
  std::string license_type{};
  std::string create_time{};  // RFC 3339, UTC
  std::string period_unit{};
  int32_t period_length = 0;
  std::string expiration_time{};  // RFC 3339, UTC; the zero time when unlimited
  std::string creator_user{};
  std::string creator_email{};
  std::string device_id{};
  std::string status{};
  CustomLimits limits{};
};

// Checks application, type, period and device id, and that the limits are
// those of the application and within the ranges it publishes (see
// license_defaults); InvalidArgument with the reason otherwise, naming the
// field and what it allows, never the value sent. "unlimited" takes a
// period length of 0, the length a client sends when none is given.
Outcome<Done> validate_license_request(const LicenseRequest& req);

// `req` with each limit of 0 replaced by the application's published
// default: on the wire 0 is a field left out, as with a client's flag not
// given.
LicenseRequest with_default_limits(LicenseRequest req);

// When a license of a valid request created at `created` expires: the same
// time of day `period_length` days, months or years later (a month-end that
// does not exist in the target month falls on its last day), or nothing for
// "unlimited". InvalidArgument when the end lies beyond the year 2261.
Outcome<std::optional<TimePoint>> license_expiration(TimePoint created, std::string_view unit,
                                                     int32_t length);

// A fresh random key: four groups of five upper-case letters and digits.
std::string make_license_key();

}  // namespace permitd
