#include "permitd/state/service_state.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "permitd/accounts/access_token.h"
#include "permitd/base/digest.h"
#include "permitd/licenses/license_document.h"
#include "permitd/base/rfc3339.h"
#include "permitd/base/secure_random.h"
#include "util/ascii.h"
#include "util/base64url.h"

namespace permitd {
namespace {

Failure invalid(std::string message) { return fail(Code::kInvalidArgument, std::move(message)); }
Failure not_found(std::string message) { return fail(Code::kNotFound, std::move(message)); }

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

struct Window {
  uint64_t page;
  uint64_t page_size;
  uint64_t offset;  // saturates: a page far past the end is simply empty
};

Window window_of(uint64_t page, uint64_t page_size) {
  Window w{page == 0 ? 1 : page, page_size == 0 ? kDefaultPageSize : page_size, 0};
  w.page_size = std::min(w.page_size, kMaxPageSize);
  w.offset = (w.page - 1 > std::numeric_limits<uint64_t>::max() / w.page_size)
                 ? std::numeric_limits<uint64_t>::max()
                 : (w.page - 1) * w.page_size;
  return w;
}

// Collects the matches of one page while counting all of them.
template <class T>
struct PageCollector {
  explicit PageCollector(Window w) : window(w) {}
  void offer(const T& item) {
    if (total >= window.offset && items.size() < window.page_size) items.push_back(item);
    ++total;
  }
  Page<T> finish() && { return Page<T>{total, window.page, window.page_size, std::move(items)}; }

  Window window;
  uint64_t total = 0;
  std::vector<T> items;
};

}  // namespace

ServiceState::ServiceState(std::string key, std::chrono::seconds token_ttl, Clock clock)
    : key_(std::move(key)),
      token_ttl_(token_ttl),
      clock_(std::move(clock)),
      dummy_password_(hash_password(random_hex(16))) {}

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
    state->license_seq_[license.license_key] = seq;
    state->next_seq_ = std::max(state->next_seq_, seq + 1);
    state->licenses_.emplace(seq, std::move(license));
  }
  state->revoked_ = std::move(saved->revoked);
  for (SavedGrant& g : saved->grants)
    state->refresh_grants_[g.digest] =
        RefreshGrant{g.user_id, g.access_jti, TimePoint{} + std::chrono::seconds(g.expires)};
  state->file_ = &file;
  return state;
}

template <class Write>
Outcome<Done> ServiceState::save(Write write) {
  if (!file_) return Done{};
  Status s = write(*file_);
  if (!s.ok()) return fail(Code::kInternal, "the change could not be saved");
  return Done{};
}

Outcome<Done> ServiceState::save_user(const StoredUser& u) {
  return save([&](StateFile& f) {
    return f.put_user(SavedUser{u.info.id, u.info.email, u.info.username, u.info.role,
                                u.info.create_time, u.info.real_name, u.info.phone_number,
                                u.info.country_code, u.password, u.generation});
  });
}

int64_t ServiceState::now_seconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_().time_since_epoch()).count();
}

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

std::string ServiceState::caller_name(const Authorization& auth) {
  if (!auth || auth->empty()) return "";
  std::lock_guard lock(mu_);
  auto user = authenticate(auth);
  return user.ok() ? user.value()->info.username : "";
}

Outcome<ServiceState::StoredUser*> ServiceState::authenticate_admin(const Authorization& auth) {
  auto user = authenticate(auth);
  if (!user.ok()) return user;
  if (user.value()->info.role != kRoleAdmin)
    return fail(Code::kPermissionDenied, kAdminsOnlyMessage);
  return user;
}

Outcome<TokenPair> ServiceState::issue_tokens(const StoredUser& user) {
  const int64_t now = now_seconds();
  TokenClaims claims{user.info.id, now, now + token_ttl_.count(), random_hex(16), user.generation};
  TokenPair pair;
  pair.access_token = sign_access_token(key_, claims);
  pair.refresh_token = base64url_encode(random_bytes(32));
  pair.role = user.info.role;
  // Only a digest of the refresh token is kept, like a password.
  const std::string digest = sha256(pair.refresh_token);
  const TimePoint expires = clock_() + kRefreshTokenLifetime;
  refresh_grants_[digest] = RefreshGrant{user.info.id, claims.jti, expires};
  auto saved = save([&](StateFile& f) {
    return f.put_grant(SavedGrant{
        digest, user.info.id, claims.jti,
        std::chrono::duration_cast<std::chrono::seconds>(expires.time_since_epoch()).count()});
  });
  if (!saved.ok()) return saved.error();
  return pair;
}

Outcome<Done> ServiceState::revoke_access(const std::string& jti, int64_t exp) {
  // Entries are needed only until the token would have expired anyway.
  const int64_t now = now_seconds();
  std::erase_if(revoked_, [now](const auto& e) { return e.second <= now; });
  revoked_[jti] = exp;
  return save([&](StateFile& f) { return f.put_revoked(jti, exp, now); });
}

bool ServiceState::need_guide() const {
  std::lock_guard lock(mu_);
  return !has_admin();
}

Outcome<std::string> ServiceState::send_code(const Authorization& auth, std::string_view email) {
  std::lock_guard lock(mu_);
  if (auth && !auth->empty()) {
    auto user = authenticate(auth);
    if (!user.ok()) return user.error();
  }
  if (!valid_email(email)) return invalid("invalid e-mail address");
  forget_expired_codes();
  if (codes_.size() >= kMaxPendingCodes && codes_.find(email) == codes_.end())
    return fail(Code::kResourceExhausted, "too many verification codes pending, try again later");
  std::string code = random_chars(6, "0123456789");
  codes_.insert_or_assign(std::string(email), PendingCode{code, clock_() + kCodeLifetime});
  return code;
}

void ServiceState::forget_expired_codes() {
  // A sweep walks every code, so it runs at most once a minute, or when the
  // store is full.
  const TimePoint now = clock_();
  if (now < next_code_sweep_ && codes_.size() < kMaxPendingCodes) return;
  std::erase_if(codes_, [now](const auto& c) { return now >= c.second.expires; });
  next_code_sweep_ = now + std::chrono::minutes(1);
}

Outcome<Done> ServiceState::check_code(std::string_view email, std::string_view code) {
  auto it = codes_.find(email);
  if (it == codes_.end()) return invalid(kBadCodeMessage);
  if (clock_() >= it->second.expires) {
    codes_.erase(it);
    return invalid(kBadCodeMessage);
  }
  if (!constant_time_equal(it->second.code, code)) {
    if (--it->second.attempts_left <= 0) codes_.erase(it);
    return invalid(kBadCodeMessage);
  }
  return Done{};
}

Outcome<Done> ServiceState::set_password(StoredUser& user, std::string_view password) {
  user.password = hash_password(password);
  ++user.generation;
  const std::string& id = user.info.id;
  std::erase_if(refresh_grants_, [&](const auto& g) { return g.second.user_id == id; });
  if (auto saved = save_user(user); !saved.ok()) return saved;
  return save([&](StateFile& f) { return f.delete_grants_of_user(id); });
}

Outcome<Done> ServiceState::validate_account(const NewAccount& a) const {
  if (a.username.empty() || a.username.size() > 64 || has_blank_or_control(a.username))
    return invalid("username must be 1 to 64 characters without blanks");
  if (a.password.empty()) return invalid("password must not be empty");
  if (!valid_email(a.email)) return invalid("invalid e-mail address");
  return Done{};
}

Outcome<Done> ServiceState::add_account(const NewAccount& a, Role role) {
  if (auto v = validate_account(a); !v.ok()) return v;
  if (auto c = check_code(a.email, a.email_code); !c.ok()) return c;
  if (find_user_by_name(a.username))
    return fail(Code::kAlreadyExists, "a user of that name already exists");
  // The code is spent only by an account that is actually created.
  codes_.erase(a.email);
  return store_account(a, role);
}

Outcome<Done> ServiceState::store_account(const NewAccount& a, Role role) {
  StoredUser u;
  u.info = UserInfo{"u-" + random_hex(6),     a.email,     a.username,     role,
                    format_rfc3339(clock_()), a.real_name, a.phone_number, a.country_code};
  u.password = hash_password(a.password);
  users_.push_back(std::move(u));
  return save_user(users_.back());
}

bool ServiceState::has_admin() const {
  return std::any_of(users_.begin(), users_.end(),
                     [](const StoredUser& u) { return u.info.role == kRoleAdmin; });
}

Outcome<Done> ServiceState::setup_first_admin(const NewAccount& account) {
  std::lock_guard lock(mu_);
  if (has_admin())
    return fail(Code::kFailedPrecondition, "setup is already done: an administrator exists");
  return add_account(account, kRoleAdmin);
}

Outcome<bool> ServiceState::bootstrap_admin(const NewAccount& account) {
  std::lock_guard lock(mu_);
  if (has_admin()) return false;
  if (auto v = validate_account(account); !v.ok()) return v.error();
  if (find_user_by_name(account.username))
    return fail(Code::kAlreadyExists, "a user of that name already exists");
  if (auto saved = store_account(account, kRoleAdmin); !saved.ok()) return saved.error();
  return true;
}

bool ServiceState::check_password(const PasswordHash& hash, std::string_view password) {
  ++password_checks_;
  return verify_password(hash, password);
}

uint64_t ServiceState::password_checks() const {
  std::lock_guard lock(mu_);
  return password_checks_;
}

Outcome<TokenPair> ServiceState::login(std::string_view username, std::string_view password) {
  std::lock_guard lock(mu_);
  StoredUser* user = find_user_by_name(username);
  if (!user) {
    (void)check_password(dummy_password_, password);
    return fail(Code::kUnauthenticated, kBadLoginMessage);
  }
  if (!check_password(user->password, password))
    return fail(Code::kUnauthenticated, kBadLoginMessage);
  return issue_tokens(*user);
}

Outcome<Done> ServiceState::logout(const Authorization& auth) {
  std::lock_guard lock(mu_);
  auto user = authenticate(auth);
  if (!user.ok()) return user.error();
  auto claims = verify_access_token(key_, *auth);
  std::erase_if(refresh_grants_, [&](const auto& g) { return g.second.access_jti == claims->jti; });
  if (auto saved = revoke_access(claims->jti, claims->exp); !saved.ok()) return saved;
  return save([&](StateFile& f) { return f.delete_grants_of_access(claims->jti); });
}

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
  refresh_grants_.erase(it);
  if (auto saved = revoke_access(old_jti, now_seconds() + token_ttl_.count()); !saved.ok())
    return saved.error();
  if (auto saved = save([&](StateFile& f) { return f.delete_grant(digest); }); !saved.ok())
    return saved.error();
  return issue_tokens(*user.value());
}

Outcome<UserInfo> ServiceState::user_info(const Authorization& auth) {
  std::lock_guard lock(mu_);
  auto user = authenticate(auth);
  if (!user.ok()) return user.error();
  return user.value()->info;
}

Outcome<Done> ServiceState::change_password(const Authorization& auth,
                                            std::string_view old_password,
                                            std::string_view new_password) {
  std::lock_guard lock(mu_);
  auto user = authenticate(auth);
  if (!user.ok()) return user.error();
  if (!check_password(user.value()->password, old_password))
    return invalid("old password is incorrect");
  if (new_password.empty()) return invalid("password must not be empty");
  return set_password(*user.value(), new_password);
}

Outcome<Done> ServiceState::create_admin(const Authorization& auth, const NewAccount& account) {
  std::lock_guard lock(mu_);
  if (auto admin = authenticate_admin(auth); !admin.ok()) return admin.error();
  return add_account(account, kRoleAdmin);
}

Outcome<Done> ServiceState::create_regular_user(const Authorization& auth,
                                                const NewAccount& account) {
  std::lock_guard lock(mu_);
  if (auto admin = authenticate_admin(auth); !admin.ok()) return admin.error();
  return add_account(account, kRoleRegular);
}

Outcome<Page<UserInfo>> ServiceState::list_regular_users(const Authorization& auth,
                                                         const UserQuery& query) {
  std::lock_guard lock(mu_);
  if (auto admin = authenticate_admin(auth); !admin.ok()) return admin.error();
  const std::string needle = ascii::to_lower(query.name);
  PageCollector<UserInfo> page(window_of(query.page, query.page_size));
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
  if (!user || user->info.role != kRoleRegular) return not_found("no regular user with that id");
  user->info.real_name = update.real_name;
  user->info.phone_number = update.phone_number;
  user->info.country_code = update.country_code;
  return save_user(*user);
}

Outcome<Done> ServiceState::delete_regular_user(const Authorization& auth, std::string_view id) {
  std::lock_guard lock(mu_);
  if (auto admin = authenticate_admin(auth); !admin.ok()) return admin.error();
  if (id.empty()) return invalid("account id must not be empty");
  StoredUser* user = find_user_by_id(id);
  if (!user || user->info.role != kRoleRegular) return not_found("no regular user with that id");
  std::erase_if(refresh_grants_, [&](const auto& g) { return g.second.user_id == id; });
  std::erase_if(users_, [&](const StoredUser& u) { return u.info.id == id; });
  const std::string user_id(id);
  return save([&](StateFile& f) {
    Status s = f.delete_grants_of_user(user_id);
    return s.ok() ? f.delete_user(user_id) : s;
  });
}

Outcome<Done> ServiceState::reset_password(const Authorization& auth, std::string_view id,
                                           std::string_view password) {
  std::lock_guard lock(mu_);
  if (auto admin = authenticate_admin(auth); !admin.ok()) return admin.error();
  if (id.empty()) return invalid("account id must not be empty");
  StoredUser* user = find_user_by_id(id);
  if (!user) return not_found("no user with that id");
  if (password.empty()) return invalid("password must not be empty");
  return set_password(*user, password);
}

// ---- licenses --------------------------------------------------------------

License* ServiceState::find_license(std::string_view key) {
  auto it = license_seq_.find(std::string(key));
  return it == license_seq_.end() ? nullptr : &licenses_.at(it->second);
}

uint64_t ServiceState::insert_license(License license) {
  license_seq_[license.license_key] = next_seq_;
  licenses_.emplace(next_seq_, std::move(license));
  return next_seq_++;
}

Outcome<License> ServiceState::create_license(const Authorization& auth,
                                              const LicenseRequest& req) {
  std::lock_guard lock(mu_);
  auto user = authenticate(auth);
  if (!user.ok()) return user.error();
  if (auto v = validate_license_request(req); !v.ok()) return v.error();
  const TimePoint now = clock_();
  auto expires = license_expiration(now, req.period_unit, req.period_length);
  if (!expires.ok()) return expires.error();

  License l;
  do l.license_key = make_license_key();
  while (license_seq_.count(l.license_key));
  l.application = req.application;
  l.license_type = req.license_type;
  l.create_time = format_rfc3339(now);
  l.period_unit = req.period_unit;
  l.period_length = req.period_length;
  l.expiration_time = expires.value() ? format_rfc3339(*expires.value()) : kZeroTime;
  l.creator_user = user.value()->info.username;
  l.creator_email = user.value()->info.email;
  l.device_id = req.device_id;
  l.status = kStatusActive;
  l.limits = req.limits;
  const uint64_t seq = insert_license(l);
  if (auto saved = save([&](StateFile& f) { return f.put_license(seq, l); }); !saved.ok())
    return saved.error();
  return l;
}

Outcome<Page<License>> ServiceState::list_licenses(const Authorization& auth,
                                                   const LicenseQuery& q) {
  std::lock_guard lock(mu_);
  if (auto user = authenticate(auth); !user.ok()) return user.error();
  auto matches = [](const std::string& filter, const std::string& value) {
    return filter.empty() || filter == value;
  };
  PageCollector<License> page(window_of(q.page, q.page_size));
  for (const auto& [seq, l] : licenses_) {
    if (matches(q.license_type, l.license_type) && matches(q.application, l.application) &&
        matches(q.creator_user, l.creator_user) && matches(q.status, l.status))
      page.offer(l);
  }
  return std::move(page).finish();
}

Outcome<Done> ServiceState::delete_license(const Authorization& auth, std::string_view key) {
  std::lock_guard lock(mu_);
  if (auto admin = authenticate_admin(auth); !admin.ok()) return admin.error();
  auto it = license_seq_.find(std::string(key));
  if (it == license_seq_.end()) return not_found("license not found");
  licenses_.erase(it->second);
  license_seq_.erase(it);
  const std::string license_key(key);
  return save([&](StateFile& f) { return f.delete_license(license_key); });
}

Outcome<Done> ServiceState::invalidate_license(const Authorization& auth, std::string_view key) {
  std::lock_guard lock(mu_);
  if (auto user = authenticate(auth); !user.ok()) return user.error();
  License* l = find_license(key);
  if (!l) return not_found("license not found");
  if (l->status != kStatusActive)
    return fail(Code::kFailedPrecondition, "the license is " + l->status + ", not active");
  l->status = kStatusInactive;
  return save([&](StateFile& f) { return f.put_license(license_seq_.at(l->license_key), *l); });
}

Outcome<Done> ServiceState::restore_license(const Authorization& auth, std::string_view key) {
  std::lock_guard lock(mu_);
  if (auto user = authenticate(auth); !user.ok()) return user.error();
  License* l = find_license(key);
  if (!l) return not_found("license not found");
  if (l->status != kStatusInactive)
    return fail(Code::kFailedPrecondition, "the license is " + l->status + ", not inactive");
  l->status = kStatusActive;
  return save([&](StateFile& f) { return f.put_license(license_seq_.at(l->license_key), *l); });
}

Outcome<ExportedLicense> ServiceState::export_license(const Authorization& auth,
                                                      std::string_view key) {
  std::lock_guard lock(mu_);
  if (auto user = authenticate(auth); !user.ok()) return user.error();
  License* l = find_license(key);
  if (!l) return not_found("license not found");
  return ExportedLicense{license_document(*l, key_), "application/json",
                         "exports/" + l->license_key + ".lic"};
}

Outcome<std::vector<ApplicationDefaults>> ServiceState::default_config(
    const Authorization& auth, std::string_view application) {
  {
    std::lock_guard lock(mu_);
    if (auto user = authenticate(auth); !user.ok()) return user.error();
  }
  std::vector<ApplicationDefaults> all = application_defaults();
  if (application.empty()) return all;
  for (auto& a : all)
    if (a.application == application) return std::vector<ApplicationDefaults>{std::move(a)};
  return not_found("unknown application");
}

void ServiceState::preload_licenses(size_t n) {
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
    insert_license(std::move(l));
  }
}

}  // namespace permitd
