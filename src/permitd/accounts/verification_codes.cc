/*
 * Issues e-mail verification codes and judges guesses at them under several budgets. send stores
 * one code per address, check leaves a right code in place, and spend removes it once it has
 * served. Wrong guesses are also counted outside the code's own entry, so the count outlasts its
 * replacement.
 */
#include "permitd/accounts/verification_codes.h"

#include <algorithm>

#include "permitd/base/digest.h"
#include "permitd/base/secure_random.h"

namespace permitd {
namespace {
Failure exhausted(std::string_view what, std::chrono::seconds wait) {
  return fail(Code::kResourceExhausted,
              "too many " + std::string(what) + ", try again in " + whole_seconds(wait));
}
}  // namespace

Outcome<std::string> VerificationCodes::send(std::string_view email, Caller caller, TimePoint now) {
  if (caller == Caller::kAnonymous) {
    if (auto wait = anonymous_sends_.wait(now); wait.count() > 0)
      return exhausted("verification codes requested", wait);
  }
  forget_expired(now);
  // A full store still lets an address replace its code, since that adds no entry.
  if (codes_.size() >= kMaxPendingCodes && codes_.find(email) == codes_.end())
    return fail(Code::kResourceExhausted, "too many verification codes pending, try again later");
  // Counted only here, so a refused request uses up none of the budget.
  if (caller == Caller::kAnonymous) anonymous_sends_.count(now);
  std::string code = random_chars(6, "0123456789");
  // The new Pending restores five attempts but leaves wrong_by_address_ as it was.
  codes_.insert_or_assign(std::string(email), Pending{code, now + kCodeLifetime});
  return code;
}

void VerificationCodes::forget_expired(TimePoint now) {
  // A sweep walks every code, so it runs at most once a minute, or when the
  // store is full.
  if (now < next_sweep_ && codes_.size() < kMaxPendingCodes) return;
  std::erase_if(codes_, [now](const auto& c) { return now >= c.second.expires; });
  next_sweep_ = now + std::chrono::minutes(1);
}

Outcome<Done> VerificationCodes::check(std::string_view email, std::string_view code, Caller caller,
                                       TimePoint now) {
  auto wait = wrong_by_address_.wait(email, now);
  // The longer wait is reported, since both budgets must have room.
  if (caller == Caller::kAnonymous) wait = std::max(wait, wrong_anonymous_.wait(now));
  if (wait.count() > 0) return exhausted("wrong verification codes", wait);

  auto it = codes_.find(email);
  bool right =
      it != codes_.end() && now < it->second.expires && constant_time_equal(it->second.code, code);
  if (right) return Done{};
  wrong_by_address_.count(email, now);
  if (caller == Caller::kAnonymous) wrong_anonymous_.count(now);
  // attempts_left starts at 5, so the fifth wrong guess brings it to 0 and erases the code; an
  // expired one goes at once.
  if (it != codes_.end() && (now >= it->second.expires || --it->second.attempts_left <= 0))
    codes_.erase(it);
  return fail(Code::kInvalidArgument, kBadCodeMessage);
}

void VerificationCodes::spend(std::string_view email) {
  auto it = codes_.find(email);
  if (it != codes_.end()) codes_.erase(it);
}

}  // namespace permitd
