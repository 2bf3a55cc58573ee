#pragma once
// The verification codes waiting to be used, and the limits that keep them
// from being guessed or flooded. A code is six digits, so what protects it
// is the number of wrong guesses allowed, counted across codes: asking for
// a fresh code gives no fresh guesses.
//
// Not thread-safe: the service calls in under its own lock.

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "permitd/base/clock.h"
#include "permitd/base/fixed_window.h"
#include "permitd/base/outcome.h"

namespace permitd {

inline constexpr const char* kBadCodeMessage = "invalid or expired verification code";

inline constexpr std::chrono::minutes kCodeLifetime{10};
// Wrong guesses a code survives: the fifth wrong one voids it.
inline constexpr int kCodeAttempts = 5;
// Wrong guesses per address and hour, over all its codes.
inline constexpr int kCodeGuessesPerAddress = 10;
// Wrong guesses per hour of all callers without a token together (the
// first-run guide), whatever addresses they use. At 20 an hour, finding one
// code in a million takes 50,000 hours (5.7 years) on average.
inline constexpr int kAnonymousCodeGuesses = 20;
// Codes that callers without a token may ask for, per minute, all together;
// callers with a token are not counted, so a flood of the first never keeps
// the second from a code.
inline constexpr int kAnonymousCodesPerMinute = 30;
// Codes waiting to be used at most; expired ones are forgotten first.
inline constexpr size_t kMaxPendingCodes = 10000;

// Who asks: a caller with a valid token, or one without any.
enum class Caller { kAnonymous, kAuthenticated };

class VerificationCodes {
 public:
  // Makes a fresh code for `email`, replacing any earlier one.
  Outcome<std::string> send(std::string_view email, Caller caller, TimePoint now);
  // Checks `code` for `email`; a wrong one spends a guess of the code, of
  // the address and, for an anonymous caller, of the service-wide budget.
  // Once a budget is spent, the check is refused without looking at the
  // code (ResourceExhausted "too many wrong verification codes, try again
  // in N s").
  Outcome<Done> check(std::string_view email, std::string_view code, Caller caller, TimePoint now);
  // The code is used up (by the account it made).
  void spend(std::string_view email);

 private:
  struct Pending {
    std::string code;
    TimePoint expires;
    int attempts_left = kCodeAttempts;
  };
  void forget_expired(TimePoint now);

  std::map<std::string, Pending, std::less<>> codes_;  // by e-mail address
  TimePoint next_sweep_{};
  KeyedWindows wrong_by_address_{kCodeGuessesPerAddress, std::chrono::hours(1)};
  FixedWindow wrong_anonymous_{kAnonymousCodeGuesses, std::chrono::hours(1)};
  FixedWindow anonymous_sends_{kAnonymousCodesPerMinute, std::chrono::minutes(1)};
};

}  // namespace permitd
