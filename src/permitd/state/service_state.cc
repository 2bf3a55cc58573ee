/*
 * Holds accounts, tokens and licenses in memory behind one mutex, and mirrors changes to a state
 * file when there is one. A changing request typically authenticates, checks its input, commits to
 * the file and then alters the maps, so that a failed write leaves memory as it was. Requests hash
 * and verify passwords with the mutex released; those that read an account beforehand look it up
 * again afterwards. The private helpers that find, remember and forget entries do no locking and
 * expect the caller to hold the mutex.
 */
#include "permitd/state/service_state.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "permitd/accounts/access_token.h"
#include "permitd/base/digest.h"
#include "permitd/base/rfc3339.h"
#include "permitd/base/secure_random.h"
#include "permitd/licenses/license_document.h"
#include "util/ascii.h"
#include "util/base64url.h"

namespace permitd {
namespace {

Failure invalid(std::string message) { return fail(Code::kInvalidArgument, std::move(message)); }
Failure not_found(std::string message) { return fail(Code::kNotFound, std::move(message)); }

// The unsigned parameter matters: as plain char, UTF-8 bytes from 0x80 up could be negative and
// would count as control characters.
bool has_blank_or_control(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

// A practical check, not the full address grammar: one "@" with something
// on both sides, no blanks or control characters, and a sane length.
bool valid_email(std::string_view email) {
  size_t at = email.find('@');
  return email.size() <= 254 && at != std::string_view::npos && at > 0 && at + 1 < email.size() &&
         email.find('@', at + 1) == std::string_view::npos && !has_blank_or_control(email);
}

// Looks at whether a token was given, not at whether it is valid. Use the answer to grant
// something only after authenticate has accepted the token.
Caller caller_of(const Authorization& auth) {
  return auth && !auth->empty() ? Caller::kAuthenticated : Caller::kAnonymous;
}

int64_t seconds_of(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

struct Window {
  uint64_t page;
  uint64_t page_size;
  uint64_t offset;  // saturates: a page far past the end is simply empty
};

// Page numbers start at 1, and zero in either field asks for the default. Page 3 of size 20 has
// offset 40. The maximum must not be zero, because the resulting page size is used as a divisor.
Window window_of(uint64_t page, uint64_t page_size, uint64_t max_page_size) {
  Window w{page == 0 ? 1 : page, page_size == 0 ? kDefaultPageSize : page_size, 0};
  w.page_size = std::min(w.page_size, max_page_size);
  // Dividing the limit instead of multiplying first finds the overflow before it can wrap round to
  // a small offset and show the wrong page.
  w.offset = (w.page - 1 > std::numeric_limits<uint64_t>::max() / w.page_size)
                 ? std::numeric_limits<uint64_t>::max()
                 : (w.page - 1) * w.page_size;
  return w;
}

// Collects the matches of one page while counting all of them.
template <class T>
struct PageCollector {
  explicit PageCollector(Window w) : window(w) {}
  // Before the increment, total is the position of this item among the matches. With offset 40 and
  // page size 20, matches 40 to 59 are stored, and later ones are merely counted.
  void offer(const T& item) {
    if (total >= window.offset && items.size() < window.page_size) items.push_back(item);
    ++total;
  }
  // Moves the items out, so it takes an expiring collector that is not used again.
  Page<T> finish() && { return Page<T>{total, window.page, window.page_size, std::move(items)}; }

  Window window;
  uint64_t total = 0;
  std::vector<T> items;
};

}  // namespace

// The dummy is the hash of a random string that is not kept, made once here so that login has
// something to verify against for an unknown name.
ServiceState::ServiceState(std::string key, std::chrono::seconds token_ttl, Clock clock)
    : key_(std::move(key)),
      token_ttl_(token_ttl),
      clock_(std::move(clock)),
      dummy_password_(hash_password(random_hex(16))) {}

// Rebuilds memory from the file before anything is served. The state keeps the address of the
// file, which therefore has to outlive it.
Result<std::unique_ptr<ServiceState>> ServiceState::with_file(std::string key,
                                                              std::chrono::seconds token_ttl,
                                                              Clock clock, StateFile& file) {
  auto saved = file.load();
  if (!saved.ok()) return saved.error();
  auto state = std::make_unique<ServiceState>(std::move(key), token_ttl, std::move(clock));
  for (SavedUser& u : saved->users) {
    StoredUser stored;
    stored.info = UserInfo{u.id,          u.email,     u.username,     u.role,
                           u.create_time, u.real_name, u.phone_number, u.country_code};
    stored.password = std::move(u.password);
    stored.generation = u.generation;
    state->users_.push_back(std::move(stored));
  }
  for (auto& [seq, license] : saved->licenses) {
    // The key has to be read before the license is moved into its map below.
    state->license_seq_[license.license_key] = seq;
    // New licenses go after the highest saved number: with 3 and 7 in the file, the next is 8.
    // Gaps left by deleted licenses are not filled.
    state->next_seq_ = std::max(state->next_seq_, seq + 1);
    state->licenses_.emplace(seq, std::make_shared<const License>(std::move(license)));
  }
  // Goes through the helper, as the grants do, so that the expiry index is filled along with the
  // main map.
  for (const auto& [jti, exp] : saved->revoked) state->remember_revoked(jti, exp);
  for (SavedGrant& g : saved->grants)
    state->remember_grant(g.digest, RefreshGrant{g.user_id, g.access_jti,
                                                 TimePoint{} + std::chrono::seconds(g.expires)});
  state->file_ = &file;
  return state;
}

// Without a file this succeeds and does not call `writes`, so the callback must hold nothing but
// file writes. Changes to memory belong after a successful return.
Outcome<Done> ServiceState::commit(const Writes& writes) {
  if (!file_) return Done{};
  Status s = file_->transaction(writes);
  if (!s.ok()) return fail(Code::kInternal, s.message());
  return Done{};
}

// The values are matched to fields by position, and with_file does the reverse. A new account
// field has to be added in both places or it is lost on restart.
SavedUser ServiceState::to_saved(const StoredUser& u) {
  return SavedUser{u.info.id,          u.info.email,     u.info.username,     u.info.role,
                   u.info.create_time, u.info.real_name, u.info.phone_number, u.info.country_code,
                   u.password,         u.generation};
}

int64_t ServiceState::now_seconds() const { return seconds_of(clock_()); }

// ---- users and tokens -----------------------------------------------------

ServiceState::StoredUser* ServiceState::find_user_by_id(std::string_view id) {
  for (auto& u : users_)
    if (u.info.id == id) return &u;
  return nullptr;
}

ServiceState::StoredUser* ServiceState::find_user_by_name(std::string_view username) {
  for (auto& u : users_)
    if (u.info.username == username) return &u;
  return nullptr;
}

// Expects the mutex to be held. A missing token has its own message; a bad signature, an expired
// or revoked token and a stale account share another, so the answer does not tell which check
// failed. A token is already expired in the second equal to its exp.
Outcome<ServiceState::StoredUser*> ServiceState::authenticate(const Authorization& auth) {
  if (!auth || auth->empty()) return fail(Code::kUnauthenticated, kMissingTokenMessage);
  const Failure refused = fail(Code::kUnauthenticated, kInvalidTokenMessage);
  auto claims = verify_access_token(key_, *auth);
  if (!claims || now_seconds() >= claims->exp || revoked_.count(claims->jti)) return refused;
  // A token outlives nothing: once its user is deleted, or has a new
  // password, it is refused too.
  StoredUser* user = find_user_by_id(claims->sub);
  if (!user || claims->generation != user->generation) return refused;
  return user;
}

// Takes the mutex itself, unlike authenticate, so it is for callers that do not hold it. A call
// without a token returns before locking.
std::string ServiceState::caller_name(const Authorization& auth) {
  if (!auth || auth->empty()) return "";
  std::lock_guard lock(mu_);
  auto user = authenticate(auth);
  return user.ok() ? user.value()->info.username : "";
}

// A bad token is reported as unauthenticated before the role is looked at, so permission denied
// implies that the token was accepted.
Outcome<ServiceState::StoredUser*> ServiceState::authenticate_admin(const Authorization& auth) {
  auto user = authenticate(auth);
  if (!user.ok()) return user;
  if (user.value()->info.role != kRoleAdmin)
    return fail(Code::kPermissionDenied, kAdminsOnlyMessage);
  return user;
}

// Each grant is held by digest and indexed by expiry, and the two must change together. The expiry
// is read before the grant is moved away.
void ServiceState::remember_grant(const std::string& digest, RefreshGrant grant) {
  grants_by_expiry_.emplace(grant.expires, digest);
  refresh_grants_[digest] = std::move(grant);
}

void ServiceState::forget_grant(const std::string& digest) {
  auto it = refresh_grants_.find(digest);
  if (it == refresh_grants_.end()) return;
  // Grants issued at the same moment share an expiry, so the digest picks the right entry out of
  // the range. Erasing by expiry alone would drop the index entries of other grants.
  auto [first, last] = grants_by_expiry_.equal_range(it->second.expires);
  for (auto e = first; e != last; ++e)
    if (e->second == digest) {
      grants_by_expiry_.erase(e);
      break;
    }
  refresh_grants_.erase(it);
}

// Keeps the latest expiry given for a token. If one is revoked until 100 and then until 160, the
// map holds 160 and the index holds both; a repeat with an equal or earlier time changes nothing.
void ServiceState::remember_revoked(const std::string& jti, int64_t exp) {
  auto [it, fresh] = revoked_.emplace(jti, exp);
  if (!fresh) {
    if (it->second >= exp) return;
    it->second = exp;  // the older entry is skipped when the purge meets it
  }
  revoked_by_exp_.emplace(exp, jti);
}

void ServiceState::forget_expired(int64_t now) {
  while (!revoked_by_exp_.empty() && revoked_by_exp_.begin()->first <= now) {
    auto it = revoked_.find(revoked_by_exp_.begin()->second);
    // In the example of 100 and 160, the purge at 100 meets the older index entry, sees 160 in the
    // map and keeps the token revoked. The entry for 160 removes it later.
    if (it != revoked_.end() && it->second <= now) revoked_.erase(it);
    revoked_by_exp_.erase(revoked_by_exp_.begin());
  }
  const TimePoint now_t = TimePoint{} + std::chrono::seconds(now);
  // Both indexes are sorted by expiry, so each loop stops at the first entry still valid and does
  // not scan the rest.
  while (!grants_by_expiry_.empty() && grants_by_expiry_.begin()->first <= now_t) {
    refresh_grants_.erase(grants_by_expiry_.begin()->second);
    grants_by_expiry_.erase(grants_by_expiry_.begin());
  }
}

// Makes an access token and a refresh token tied together by the jti in the stored grant, which
// lets logout and refresh end both. `durable` decides what a failed write means: true returns the
// failure, false hands out the pair anyway with its grant held in memory, where a restart loses
// it.
Outcome<TokenPair> ServiceState::issue_tokens(const StoredUser& user, bool durable) {
  const int64_t now = now_seconds();
  // Carrying the account's generation is what makes the token stale once the password changes.
  TokenClaims claims{user.info.id, now, now + token_ttl_.count(), random_hex(16), user.generation};
  TokenPair pair;
  pair.access_token = sign_access_token(key_, claims);
  pair.refresh_token = base64url_encode(random_bytes(32));
  pair.role = user.info.role;
  // Only a digest of the refresh token is kept, like a password.
  const std::string digest = sha256(pair.refresh_token);
  const TimePoint expires = clock_() + kRefreshTokenLifetime;
  auto saved = commit([&](StateWrites& w) {
    Status s = w.purge_expired(now);
    return s.ok()
               ? w.insert_grant(SavedGrant{digest, user.info.id, claims.jti, seconds_of(expires)})
               : s;
  });
  if (!saved.ok() && durable) return saved.error();
  // Uses the same `now` as the purge in the file, so that both drop entries by the same limit.
  forget_expired(now);
  remember_grant(digest, RefreshGrant{user.info.id, claims.jti, expires});
  return pair;
}

bool ServiceState::need_guide() const {
  std::lock_guard lock(mu_);
  return !has_admin();
}

Outcome<std::string> ServiceState::send_code(const Authorization& auth, std::string_view email) {
  std::lock_guard lock(mu_);
  if (caller_of(auth) == Caller::kAuthenticated) {
    // A token that was given but is not valid is refused here. Without this step it would count as
    // authenticated below merely for being present.
    auto user = authenticate(auth);
    if (!user.ok()) return user.error();
  }
  if (!valid_email(email)) return invalid("invalid e-mail address");
  return codes_.send(email, caller_of(auth), clock_());
}

// Ends the sessions of the account along with the old password. The higher generation makes
// authenticate refuse access tokens already issued, and the refresh grants are deleted in the same
// transaction that stores the hash. The work is done on a copy, so a failed commit leaves the
// account and its tokens as they were.
Outcome<Done> ServiceState::set_password(StoredUser& user, PasswordHash hash) {
  StoredUser changed = user;
  changed.password = std::move(hash);
  ++changed.generation;
  const std::string id = user.info.id;
  auto saved = commit([&](StateWrites& w) {
    Status s = w.update_user(to_saved(changed));
    return s.ok() ? w.delete_grants_of_user(id) : s;
  });
  if (!saved.ok()) return saved;
  user = std::move(changed);
  // Digests are collected first, because forget_grant erases from the map being walked and would
  // invalidate the loop's iterator.
  std::vector<std::string> gone;
  for (const auto& [digest, g] : refresh_grants_)
    if (g.user_id == id) gone.push_back(digest);
  for (const auto& d : gone) forget_grant(d);
  return Done{};
}

Outcome<Done> ServiceState::validate_account(const NewAccount& a) const {
  if (a.username.empty() || a.username.size() > 64 || has_blank_or_control(a.username))
    return invalid("username must be 1 to 64 characters without blanks");
  if (a.password.empty()) return invalid("password must not be empty");
  if (!valid_email(a.email)) return invalid("invalid e-mail address");
  return Done{};
}

// Expects the mutex to be held and the password already hashed, since hashing here would block
// other requests. The code is checked before the name, so a caller whose code is refused does not
// learn whether the name is taken.
Outcome<Done> ServiceState::add_account(const NewAccount& a, PasswordHash password, Role role,
                                        Caller caller) {
  if (auto v = validate_account(a); !v.ok()) return v;
  if (auto c = codes_.check(a.email, a.email_code, caller, clock_()); !c.ok()) return c;
  if (find_user_by_name(a.username))
    return fail(Code::kAlreadyExists, "a user of that name already exists");
  if (auto stored = store_account(a, std::move(password), role); !stored.ok()) return stored;
  // The code is spent only by an account that is actually created.
  codes_.spend(a.email);
  return Done{};
}

// Does no checks of its own: the caller must have validated the account and found the name free,
// with the mutex held since then. Adding to users_ may invalidate pointers to accounts found
// earlier.
Outcome<Done> ServiceState::store_account(const NewAccount& a, PasswordHash password, Role role) {
  StoredUser u;
  u.info = UserInfo{"u-" + random_hex(6),     a.email,     a.username,     role,
                    format_rfc3339(clock_()), a.real_name, a.phone_number, a.country_code};
  u.password = std::move(password);
  if (auto s = commit([&](StateWrites& w) { return w.insert_user(to_saved(u)); }); !s.ok())
    return s;
  users_.push_back(std::move(u));
  return Done{};
}

bool ServiceState::has_admin() const {
  return std::any_of(users_.begin(), users_.end(),
                     [](const StoredUser& u) { return u.info.role == kRoleAdmin; });
}

// Needs no token, as there is nobody yet who could have one. Looking for an administrator and
// adding one happen under the same lock, so of two setups at once the second is refused.
Outcome<Done> ServiceState::setup_first_admin(const NewAccount& account) {
  PasswordHash hash = passwords_.hash(account.password);
  std::lock_guard lock(mu_);
  if (has_admin())
    return fail(Code::kFailedPrecondition, "setup is already done: an administrator exists");
  return add_account(account, std::move(hash), kRoleAdmin, Caller::kAnonymous);
}

// Creates an administrator without an e-mail code and returns true if it did, false if there
// already was one. The first question spares the hashing; it is asked again under the lock because
// an administrator may have appeared in between.
Outcome<bool> ServiceState::bootstrap_admin(const NewAccount& account) {
  if (!need_guide()) return false;
  PasswordHash hash = passwords_.hash(account.password);
  std::lock_guard lock(mu_);
  if (has_admin()) return false;
  if (auto v = validate_account(account); !v.ok()) return v.error();
  if (find_user_by_name(account.username))
    return fail(Code::kAlreadyExists, "a user of that name already exists");
  if (auto saved = store_account(account, std::move(hash), kRoleAdmin); !saved.ok())
    return saved.error();
  return true;
}

uint64_t ServiceState::password_checks() const { return passwords_.checks(); }

// Works in three stages: copy the account's hash, id and generation under the lock, verify without
// it, then lock again and issue tokens. An id left empty marks an unknown name.
Outcome<TokenPair> ServiceState::login(std::string_view username, std::string_view password) {
  PasswordHash hash = dummy_password_;
  std::string id;
  int64_t generation = 0;
  {
    std::lock_guard lock(mu_);
    if (auto go = login_throttle_.begin(username, clock_()); !go.ok()) return go.error();
    if (const StoredUser* user = find_user_by_name(username)) {
      hash = user->password;
      id = user->info.id;
      generation = user->generation;
    }
  }
  // The check runs outside the lock; a name nobody has is checked against
  // the dummy, so that it costs the same.
  const bool right = passwords_.verify(hash, password) && !id.empty();
  std::lock_guard lock(mu_);
  StoredUser* user = right ? find_user_by_id(id) : nullptr;
  // A password changed meanwhile makes the one checked stale.
  if (!user || user->generation != generation)
    return fail(Code::kUnauthenticated, kBadLoginMessage);
  login_throttle_.passed(username);
  // A state file that cannot be written does not keep people from logging in.
  return issue_tokens(*user, false);
}

Outcome<Done> ServiceState::logout(const Authorization& auth) {
  std::lock_guard lock(mu_);
  auto user = authenticate(auth);
  if (!user.ok()) return user.error();
  // authenticate returns the account but not the claims, so the token is read a second time. Both
  // dereferences rely on authenticate having just accepted this same token.
  auto claims = verify_access_token(key_, *auth);
  const int64_t now = now_seconds();
  // The revocation and the removal of the matching refresh grants are written together; otherwise
  // a session could come back half ended after a restart. Other sessions of the same account keep
  // their own jti and go on.
  auto saved = commit([&](StateWrites& w) {
    Status s = w.purge_expired(now);
    if (s.ok()) s = w.put_revoked(claims->jti, claims->exp);
    return s.ok() ? w.delete_grants_of_access(claims->jti) : s;
  });
  if (!saved.ok()) return saved;
  forget_expired(now);
  remember_revoked(claims->jti, claims->exp);
  std::vector<std::string> gone;
  for (const auto& [digest, g] : refresh_grants_)
    if (g.access_jti == claims->jti) gone.push_back(digest);
  for (const auto& d : gone) forget_grant(d);
  return Done{};
}

// Exchanges a refresh token, once, for a new pair. It takes a valid access token as well, and the
// grant must belong to the same account, so one user cannot redeem the token of another.
Outcome<TokenPair> ServiceState::refresh(const Authorization& auth,
                                         std::string_view refresh_token) {
  std::lock_guard lock(mu_);
  auto user = authenticate(auth);
  if (!user.ok()) return user.error();
  auto it = refresh_grants_.find(sha256(refresh_token));
  if (it == refresh_grants_.end() || it->second.user_id != user.value()->info.id ||
      clock_() >= it->second.expires)
    return fail(Code::kUnauthenticated, kInvalidTokenMessage);
  // The access token issued with the old refresh token ends with it; its
  // exact expiry is unknown here, so it stays on the list for a full ttl.
  const std::string old_jti = it->second.access_jti;
  const std::string digest = it->first;
  const int64_t now = now_seconds();
  const int64_t old_exp = now + token_ttl_.count();
  auto saved = commit([&](StateWrites& w) {
    Status s = w.put_revoked(old_jti, old_exp);
    return s.ok() ? w.delete_grant(digest) : s;
  });
  if (!saved.ok()) return saved.error();
  remember_revoked(old_jti, old_exp);
  forget_grant(digest);
  // Here the new grant must be stored, or the caller would hold a refresh token that is gone after
  // a restart.
  return issue_tokens(*user.value(), true);
}

Outcome<UserInfo> ServiceState::user_info(const Authorization& auth) {
  std::lock_guard lock(mu_);
  auto user = authenticate(auth);
  if (!user.ok()) return user.error();
  return user.value()->info;
}

// On success the token used for this very call is refused from then on, because set_password
// raises the generation. The caller has to log in again with the new password.
Outcome<Done> ServiceState::change_password(const Authorization& auth,
                                            std::string_view old_password,
                                            std::string_view new_password) {
  PasswordHash current;
  std::string id;
  int64_t generation = 0;
  {
    std::lock_guard lock(mu_);
    auto user = authenticate(auth);
    if (!user.ok()) return user.error();
    current = user.value()->password;
    id = user.value()->info.id;
    generation = user.value()->generation;
  }
  if (!passwords_.verify(current, old_password)) return invalid("old password is incorrect");
  if (new_password.empty()) return invalid("password must not be empty");
  PasswordHash fresh = passwords_.hash(new_password);
  std::lock_guard lock(mu_);
  StoredUser* user = find_user_by_id(id);
  // Catches an account deleted, or given another password, while the mutex was free. Without it
  // the slower of two changes would overwrite the other after checking an outdated password.
  if (!user || user->generation != generation)
    return fail(Code::kUnauthenticated, kInvalidTokenMessage);
  return set_password(*user, std::move(fresh));
}

Outcome<Done> ServiceState::create_admin(const Authorization& auth, const NewAccount& account) {
  PasswordHash hash = passwords_.hash(account.password);
  std::lock_guard lock(mu_);
  if (auto admin = authenticate_admin(auth); !admin.ok()) return admin.error();
  // The administrator was established above, so the code is checked as for an authenticated
  // caller.
  return add_account(account, std::move(hash), kRoleAdmin, Caller::kAuthenticated);
}

Outcome<Done> ServiceState::create_regular_user(const Authorization& auth,
                                                const NewAccount& account) {
  PasswordHash hash = passwords_.hash(account.password);
  std::lock_guard lock(mu_);
  if (auto admin = authenticate_admin(auth); !admin.ok()) return admin.error();
  return add_account(account, std::move(hash), kRoleRegular, Caller::kAuthenticated);
}

Outcome<Page<UserInfo>> ServiceState::list_regular_users(const Authorization& auth,
                                                         const UserQuery& query) {
  std::lock_guard lock(mu_);
  if (auto admin = authenticate_admin(auth); !admin.ok()) return admin.error();
  // Both sides are lowered, so "an" finds "Ann" in either the username or the real name. An empty
  // needle lets every regular user through.
  const std::string needle = ascii::to_lower(query.name);
  PageCollector<UserInfo> page(window_of(query.page, query.page_size, max_page_size_));
  for (const auto& u : users_) {
    if (u.info.role != kRoleRegular) continue;
    if (!needle.empty() && ascii::to_lower(u.info.username).find(needle) == std::string::npos &&
        ascii::to_lower(u.info.real_name).find(needle) == std::string::npos)
      continue;
    page.offer(u.info);
  }
  return std::move(page).finish();
}

Outcome<Done> ServiceState::update_regular_user(const Authorization& auth,
                                                const UserUpdate& update) {
  std::lock_guard lock(mu_);
  if (auto admin = authenticate_admin(auth); !admin.ok()) return admin.error();
  if (update.id.empty()) return invalid("account id must not be empty");
  StoredUser* user = find_user_by_id(update.id);
  // An administrator's id gets the same answer as an unknown one, so this call neither changes
  // such an account nor confirms it.
  if (!user || user->info.role != kRoleRegular) return not_found("no regular user with that id");
  StoredUser changed = *user;
  for (auto [field, value] : {std::pair{&changed.info.real_name, &update.real_name},
                              std::pair{&changed.info.phone_number, &update.phone_number},
                              std::pair{&changed.info.country_code, &update.country_code}})
    if (!value->empty()) *field = *value;
  if (auto s = commit([&](StateWrites& w) { return w.update_user(to_saved(changed)); }); !s.ok())
    return s;
  *user = std::move(changed);
  return Done{};
}

Outcome<Done> ServiceState::delete_regular_user(const Authorization& auth, std::string_view id) {
  std::lock_guard lock(mu_);
  if (auto admin = authenticate_admin(auth); !admin.ok()) return admin.error();
  if (id.empty()) return invalid("account id must not be empty");
  StoredUser* user = find_user_by_id(id);
  if (!user || user->info.role != kRoleRegular) return not_found("no regular user with that id");
  const std::string user_id(id);
  // Grants and account go in one transaction. Access tokens need no entry on the revoked list,
  // since authenticate refuses a token whose account it cannot find.
  auto saved = commit([&](StateWrites& w) {
    Status s = w.delete_grants_of_user(user_id);
    return s.ok() ? w.delete_user(user_id) : s;
  });
  if (!saved.ok()) return saved;
  std::vector<std::string> gone;
  for (const auto& [digest, g] : refresh_grants_)
    if (g.user_id == user_id) gone.push_back(digest);
  for (const auto& d : gone) forget_grant(d);
  // Invalidates `user` and other pointers into users_, so it comes after the last use of them.
  std::erase_if(users_, [&](const StoredUser& u) { return u.info.id == user_id; });
  return Done{};
}

// Unlike the other calls that take an account id, this one accepts administrators too. The first
// block turns away bad requests before the cost of hashing.
Outcome<Done> ServiceState::reset_password(const Authorization& auth, std::string_view id,
                                           std::string_view password) {
  {
    std::lock_guard lock(mu_);
    if (auto admin = authenticate_admin(auth); !admin.ok()) return admin.error();
    if (id.empty()) return invalid("account id must not be empty");
    if (!find_user_by_id(id)) return not_found("no user with that id");
    if (password.empty()) return invalid("password must not be empty");
  }
  PasswordHash fresh = passwords_.hash(password);
  std::lock_guard lock(mu_);
  // Asked again: the lock was let go while the password was hashed.
  if (auto admin = authenticate_admin(auth); !admin.ok()) return admin.error();
  StoredUser* user = find_user_by_id(id);
  if (!user) return not_found("no user with that id");
  return set_password(*user, std::move(fresh));
}

// ---- licenses --------------------------------------------------------------

const License* ServiceState::find_license(std::string_view key) const {
  auto it = license_seq_.find(std::string(key));
  return it == license_seq_.end() ? nullptr : licenses_.at(it->second).get();
}

// Puts a new object in place instead of editing the old one, because a list running without the
// mutex may still be reading it through its view. Dropping the cached view makes the next list see
// the change.
void ServiceState::put_license(uint64_t seq, License license) {
  license_seq_[license.license_key] = seq;
  licenses_[seq] = std::make_shared<const License>(std::move(license));
  license_view_.reset();
}

// The view is built on first use and shared by later lists until a license is added, changed or
// deleted. A holder keeps its snapshot alive after the cache is reset.
std::shared_ptr<const ServiceState::LicenseView> ServiceState::license_view() {
  // Only pointers are copied here, under the lock; a list copies the
  // licenses of its page once it let go.
  if (!license_view_) {
    auto view = std::make_shared<LicenseView>();
    view->reserve(licenses_.size());
    for (const auto& [seq, l] : licenses_) view->push_back(l);
    license_view_ = std::move(view);
  }
  return license_view_;
}

Outcome<License> ServiceState::create_license(const Authorization& auth,
                                              const LicenseRequest& request) {
  // Defaults are filled in before validation, so the checks apply to the limits that will really
  // be stored.
  const LicenseRequest req = with_default_limits(request);
  std::lock_guard lock(mu_);
  auto user = authenticate(auth);
  if (!user.ok()) return user.error();
  if (auto v = validate_license_request(req); !v.ok()) return v.error();
  const TimePoint now = clock_();
  auto expires = license_expiration(now, req.period_unit, req.period_length);
  if (!expires.ok()) return expires.error();

  License l;
  // Draws again while the key is taken; a duplicate would redirect the key index to the new
  // license and leave the old one unreachable by key.
  do l.license_key = make_license_key();
  while (license_seq_.count(l.license_key));
  l.application = req.application;
  l.license_type = req.license_type;
  l.create_time = format_rfc3339(now);
  l.period_unit = req.period_unit;
  l.period_length = req.period_length;
  // Two levels: a failed result has returned above, while a successful one without a time is
  // written as kZeroTime.
  l.expiration_time = expires.value() ? format_rfc3339(*expires.value()) : kZeroTime;
  l.creator_user = user.value()->info.username;
  l.creator_email = user.value()->info.email;
  l.device_id = req.device_id;
  l.status = kStatusActive;
  l.limits = req.limits;
  if (auto s = commit([&](StateWrites& w) { return w.insert_license(l); }); !s.ok())
    return s.error();
  // The sequence number is used up only after the write succeeded. The license is copied in
  // because the caller gets it back as well.
  put_license(next_seq_++, l);
  return l;
}

// Holds the mutex just long enough to check the token and take the view, then filters and copies
// without it. Licenses changed meanwhile appear here in their earlier form.
Outcome<Page<License>> ServiceState::list_licenses(const Authorization& auth,
                                                   const LicenseQuery& q) {
  std::shared_ptr<const LicenseView> licenses;
  uint64_t max_page_size = 0;
  {
    std::lock_guard lock(mu_);
    if (auto user = authenticate(auth); !user.ok()) return user.error();
    licenses = license_view();
    max_page_size = max_page_size_;
  }
  // Exact and case-sensitive, unlike the user search; an empty filter accepts any value.
  auto matches = [](const std::string& filter, const std::string& value) {
    return filter.empty() || filter == value;
  };
  PageCollector<License> page(window_of(q.page, q.page_size, max_page_size));
  // A large page grown by doubling would copy its licenses several times.
  page.items.reserve(std::min<uint64_t>(page.window.page_size, licenses->size()));
  for (const auto& l : *licenses) {
    if (matches(q.license_type, l->license_type) && matches(q.application, l->application) &&
        matches(q.creator_user, l->creator_user) && matches(q.status, l->status))
      page.offer(*l);
  }
  return std::move(page).finish();
}

Outcome<Done> ServiceState::delete_license(const Authorization& auth, std::string_view key) {
  std::lock_guard lock(mu_);
  if (auto admin = authenticate_admin(auth); !admin.ok()) return admin.error();
  auto it = license_seq_.find(std::string(key));
  if (it == license_seq_.end()) return not_found("license not found");
  const std::string license_key(key);
  if (auto s = commit([&](StateWrites& w) { return w.delete_license(license_key); }); !s.ok())
    return s;
  // The license goes first, because erasing the key entry invalidates the iterator that supplies
  // its number.
  licenses_.erase(it->second);
  license_seq_.erase(it);
  license_view_.reset();
  return Done{};
}

// Moves a license from one status to the other and refuses if it is not in `from`, so invalidating
// twice fails the second time instead of passing silently. Any valid account may do this; deleting
// takes an administrator.
Outcome<Done> ServiceState::set_license_status(const Authorization& auth, std::string_view key,
                                               const char* from, const char* to) {
  std::lock_guard lock(mu_);
  if (auto user = authenticate(auth); !user.ok()) return user.error();
  const License* l = find_license(key);
  if (!l) return not_found("license not found");
  if (l->status != from)
    return fail(Code::kFailedPrecondition,
                "the license is " + l->status + ", not " + std::string(from));
  if (auto s = commit([&](StateWrites& w) { return w.set_license_status(l->license_key, to); });
      !s.ok())
    return s;
  // The number and the copy are taken before put_license, which may free the object that `l`
  // points to. Keeping the number keeps the license's place in the list.
  const uint64_t seq = license_seq_.at(l->license_key);
  License changed = *l;
  changed.status = to;
  put_license(seq, std::move(changed));
  return Done{};
}

Outcome<Done> ServiceState::invalidate_license(const Authorization& auth, std::string_view key) {
  return set_license_status(auth, key, kStatusActive, kStatusInactive);
}

Outcome<Done> ServiceState::restore_license(const Authorization& auth, std::string_view key) {
  return set_license_status(auth, key, kStatusInactive, kStatusActive);
}

Outcome<ExportedLicense> ServiceState::export_license(const Authorization& auth,
                                                      std::string_view key) {
  // Held until the document is made, since `l` points into the map. A key K gives the name
  // "exports/K.lic".
  std::lock_guard lock(mu_);
  if (auto user = authenticate(auth); !user.ok()) return user.error();
  const License* l = find_license(key);
  if (!l) return not_found("license not found");
  return ExportedLicense{license_document(*l, key_), "application/json",
                         "exports/" + l->license_key + ".lic"};
}

Outcome<std::vector<ApplicationDefaults>> ServiceState::default_config(
    const Authorization& auth, std::string_view application) {
  {
    // The lock covers the token check alone; the defaults come from a free function and use no
    // member.
    std::lock_guard lock(mu_);
    if (auto user = authenticate(auth); !user.ok()) return user.error();
  }
  std::vector<ApplicationDefaults> all = application_defaults();
  if (application.empty()) return all;
  for (auto& a : all)
    if (a.application == application) return std::vector<ApplicationDefaults>{std::move(a)};
  return not_found("unknown application");
}

// Fills memory with n varied licenses and does not call commit, so none of them reach the state
// file.
void ServiceState::preload_licenses(size_t n) {
  // The two arrays are read with the same index, so 30 belongs to "day" and 0 to "unlimited".
  static constexpr const char* kUnits[] = {"day", "month", "year", "unlimited"};
  static constexpr int32_t kLengths[] = {30, 6, 1, 0};
  std::lock_guard lock(mu_);
  const TimePoint now = clock_();
  for (size_t i = 0; i < n; ++i) {
    // Spread over the past so that creation order and creation time agree.
    const TimePoint created = now - std::chrono::minutes(static_cast<int64_t>(n - i));
    License l;
    do l.license_key = make_license_key();
    while (license_seq_.count(l.license_key));
    // The remainders mix the properties: i = 4 gives a tarvo trial license of 30 days, inactive,
    // with limits 14 and 104.
    const bool tarvo = i % 2 == 0;
    l.application = tarvo ? "tarvo" : "morvane";
    l.license_type = i % 3 == 0 ? "official" : "trial";
    l.create_time = format_rfc3339(created);
    l.period_unit = kUnits[i % 4];
    l.period_length = kLengths[i % 4];
    auto expires = license_expiration(created, l.period_unit, l.period_length);
    l.expiration_time =
        expires.ok() && expires.value() ? format_rfc3339(*expires.value()) : kZeroTime;
    l.creator_user = "bench";
    l.creator_email = "bench@example.com";
    l.device_id = "DEV-" + random_hex(8);
    l.status = i % 5 == 4 ? kStatusInactive : kStatusActive;
    if (tarvo)
      l.limits =
          TarvoLimits{static_cast<int32_t>(10 + i % 90), static_cast<int32_t>(100 + i % 900)};
    else
      l.limits = MorvaneLimits{static_cast<int32_t>(50 + i % 450)};
    put_license(next_seq_++, std::move(l));
  }
}

}  // namespace permitd
