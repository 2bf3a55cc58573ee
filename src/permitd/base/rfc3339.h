#pragma once
// Times as the service writes them: RFC 3339 in UTC with whole seconds,
// "2026-01-01T00:00:00Z".

#include <string>

#include "permitd/base/clock.h"

namespace permitd {

std::string format_rfc3339(TimePoint t);
// The zero time, which the service writes for "never expires".
inline constexpr const char* kZeroTime = "0001-01-01T00:00:00Z";

}  // namespace permitd
