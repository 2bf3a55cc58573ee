#include "permitd/accounts/login_throttle.h"

namespace permitd {

Outcome<Done> LoginThrottle::begin(std::string_view name, TimePoint now) {
  if (auto wait = failures_.wait(name, now); wait.count() > 0)
    return fail(Code::kResourceExhausted,
                "too many failed logins, try again in " + whole_seconds(wait));
  // Counted before the check, so that many checks running at once cannot
  // all slip in under the limit.
  failures_.count(name, now);
  return Done{};
}

}  // namespace permitd
