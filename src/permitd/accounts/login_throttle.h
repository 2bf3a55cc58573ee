#pragma once
// Failed logins per account name, so that a password cannot be guessed at
// the speed of the hash. Names nobody has are counted the same way, so the
// answer tells nothing about which names exist. The price: a stranger can
// keep an account from logging in for the rest of a window.
//
// Not thread-safe: the service calls in under its own lock.

#include <chrono>
#include <string_view>

#include "permitd/base/clock.h"
#include "permitd/base/fixed_window.h"
#include "permitd/base/outcome.h"

namespace permitd {

// Password checks per account name and minute that may fail.
inline constexpr int kLoginFailuresPerMinute = 10;

class LoginThrottle {
 public:
  // Counts a check of `name`'s password about to run, or refuses it with
  // ResourceExhausted "too many failed logins, try again in N s" while the
  // name's failures fill the window.
  Outcome<Done> begin(std::string_view name, TimePoint now);
  // The check passed: it does not count against the name.
  void passed(std::string_view name) { failures_.uncount(name); }

 private:
  KeyedWindows failures_{kLoginFailuresPerMinute, std::chrono::minutes(1)};
};

}  // namespace permitd
