#pragma once
// The rules of the stand-in license service, with no transport in them:
// first-run setup, accounts and passwords, access and refresh tokens,
// rights, and licenses (verification codes and the login throttle have
// homes of their own in accounts/). What it holds lives in memory and, with
// a state file, on disk: every change is written to the file in one
// transaction first and made in memory only once that committed, so a call
// answered with an error changed nothing and one answered OK survives a
// restart. Without a state file everything is lost when the process ends.
// Every operation takes the lock, so the gRPC adapter may call in from any
// number of threads; passwords are hashed outside it, and a license list
// holds it only to take a snapshot of the licenses, filtering and copying
// its page after letting go.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "permitd/accounts/login_throttle.h"
#include "permitd/accounts/password_gate.h"
#include "permitd/accounts/password_hash.h"
#include "permitd/accounts/verification_codes.h"
#include "permitd/base/clock.h"
#include "permitd/base/outcome.h"
#include "permitd/licenses/license.h"
#include "permitd/licenses/license_defaults.h"
#include "permitd/state/state_file.h"

namespace permitd {

enum Role : int32_t { kRoleAdmin = 1, kRoleRegular = 2 };

// The token errors. Clients tell a missing token from a refused one by the
// text: both carry "code: 10007", only the first "cannot find the token".
inline constexpr const char* kMissingTokenMessage = "code: 10007, cannot find the token";
inline constexpr const char* kInvalidTokenMessage = "code: 10007, token is invalid or expired";
inline constexpr const char* kAdminsOnlyMessage = "permission denied: administrators only";
inline constexpr const char* kBadLoginMessage = "invalid username or password";

inline constexpr std::chrono::hours kRefreshTokenLifetime{24 * 7};
inline constexpr uint64_t kDefaultPageSize = 10;
// The most rows one page holds unless the service is told otherwise
// (permitd's --max-page-size).
inline constexpr uint64_t kDefaultMaxPageSize = 1000;

// The "authorization" metadata of a call as received; nothing when the call
// carried none.
using Authorization = std::optional<std::string>;

struct UserInfo {
  std::string id{};
  std::string email{};
  std::string username{};
  int32_t role = 0;
  std::string create_time{};  // RFC 3339, UTC
  std::string real_name{};
  std::string phone_number{};
  std::string country_code{};
};

struct TokenPair {
  std::string access_token{};
  std::string refresh_token{};
  int32_t role = 0;
};

// A new account. The first-run administrator and CreateAdminUser use only
// the first four fields.
struct NewAccount {
  std::string username{};
  std::string password{};
  std::string email{};
  std::string email_code{};
  std::string real_name{};
  std::string phone_number{};
  std::string country_code{};
};

// An empty field leaves the stored value as it is: on the wire an empty
// text cannot be told from one not sent, and a client sends every field.
struct UserUpdate {
  std::string id{};
  std::string real_name{};
  std::string phone_number{};
  std::string country_code{};
};

// Page numbers count from 1. Page 0 is read as 1 and page size 0 as the
// default; larger sizes are cut to the service's largest page size.
struct UserQuery {
  uint64_t page = 1;
  uint64_t page_size = kDefaultPageSize;
  std::string name{};  // part of the user name or the real name; empty for all
};

// Empty text filters match everything; the others must match exactly.
struct LicenseQuery {
  uint64_t page = 1;
  uint64_t page_size = kDefaultPageSize;
  std::string license_type{};
  std::string application{};
  std::string creator_user{};
  std::string status{};
};

template <class T>
struct Page {
  uint64_t total = 0;  // matching entries on all pages
  uint64_t page = 0;   // the page and size actually used
  uint64_t page_size = 0;
  std::vector<T> items;
};

struct ExportedLicense {
  std::string content{};
  std::string mime_type{};
  std::string file_path{};
};

class ServiceState {
 public:
  // `key` signs access tokens and exported licenses; `token_ttl` is the
  // lifetime of an access token.
  ServiceState(std::string key, std::chrono::seconds token_ttl, Clock clock);
  // The same, writing every change through to `file` (which must outlive
  // this) after taking up what it holds.
  static Result<std::unique_ptr<ServiceState>> with_file(std::string key,
                                                         std::chrono::seconds token_ttl,
                                                         Clock clock, StateFile& file);

  // The largest page a list gives (at least 1); larger asks are cut to it.
  // Set before serving.
  void set_max_page_size(uint64_t rows) { max_page_size_ = rows == 0 ? 1 : rows; }

  // The name of the account whose valid token `auth` is; empty when it is
  // missing or not valid. For the log of calls.
  std::string caller_name(const Authorization& auth);

  // Public procedures.
  bool need_guide() const;
  // Makes a fresh code for `email`, replacing any earlier one, and gives it
  // back so that the caller can show it. A present authorization must be
  // valid; an absent or empty one is fine.
  Outcome<std::string> send_code(const Authorization& auth, std::string_view email);
  Outcome<Done> setup_first_admin(const NewAccount& account);
  // Creates the administrator `account` (its code unused) when there is no
  // administrator yet; true when it did.
  Outcome<bool> bootstrap_admin(const NewAccount& account);
  Outcome<TokenPair> login(std::string_view username, std::string_view password);
  // How many passwords were checked against a digest so far. A login for a
  // name nobody has is checked against a dummy digest and counts as well:
  // what it costs must not tell whether the name exists.
  uint64_t password_checks() const;

  // Any logged-in user.
  Outcome<Done> logout(const Authorization& auth);
  // Trades a refresh token of the caller for a new pair; the old refresh
  // token and the access token issued with it stop working.
  Outcome<TokenPair> refresh(const Authorization& auth, std::string_view refresh_token);
  Outcome<UserInfo> user_info(const Authorization& auth);
  Outcome<Done> change_password(const Authorization& auth, std::string_view old_password,
                                std::string_view new_password);

  // Administrators only.
  Outcome<Done> create_admin(const Authorization& auth, const NewAccount& account);
  Outcome<Done> create_regular_user(const Authorization& auth, const NewAccount& account);
  Outcome<Page<UserInfo>> list_regular_users(const Authorization& auth, const UserQuery& query);
  Outcome<Done> update_regular_user(const Authorization& auth, const UserUpdate& update);
  Outcome<Done> delete_regular_user(const Authorization& auth, std::string_view id);
  Outcome<Done> reset_password(const Authorization& auth, std::string_view id,
                               std::string_view password);
  Outcome<Done> delete_license(const Authorization& auth, std::string_view key);

  // Any logged-in user.
  Outcome<License> create_license(const Authorization& auth, const LicenseRequest& req);
  Outcome<Page<License>> list_licenses(const Authorization& auth, const LicenseQuery& query);
  Outcome<Done> invalidate_license(const Authorization& auth, std::string_view key);
  Outcome<Done> restore_license(const Authorization& auth, std::string_view key);
  Outcome<ExportedLicense> export_license(const Authorization& auth, std::string_view key);
  // All applications for an empty name, else the one named.
  Outcome<std::vector<ApplicationDefaults>> default_config(const Authorization& auth,
                                                           std::string_view application);

  // Adds `n` licenses created by the user name "bench" (no such account is
  // made), with a mix of applications, types, periods and statuses, for
  // benchmarks of listing. They are not written to the state file.
  void preload_licenses(size_t n);

 private:
  struct StoredUser {
    UserInfo info;
    PasswordHash password;
    // Moves on with each password change; tokens of older generations are
    // refused.
    int64_t generation = 0;
  };
  struct RefreshGrant {
    std::string user_id;
    std::string access_jti;  // the access token issued with it
    TimePoint expires;
  };
  using Writes = std::function<Status(StateWrites&)>;

  // All helpers below expect the lock to be held.
  Outcome<StoredUser*> authenticate(const Authorization& auth);
  Outcome<StoredUser*> authenticate_admin(const Authorization& auth);
  Outcome<Done> validate_account(const NewAccount& account) const;
  // Creates an account whose password was hashed (outside the lock).
  Outcome<Done> add_account(const NewAccount& account, PasswordHash password, Role role,
                            Caller caller);
  Outcome<Done> store_account(const NewAccount& account, PasswordHash password, Role role);
  // Gives `user` the password `hash`, ending its tokens and grants.
  Outcome<Done> set_password(StoredUser& user, PasswordHash hash);
  bool has_admin() const;
  // A refresh grant that cannot be stored (a full disk) is kept in memory
  // only when `durable` is false: losing it costs a new login, nothing more.
  Outcome<TokenPair> issue_tokens(const StoredUser& user, bool durable);
  void remember_grant(const std::string& digest, RefreshGrant grant);
  void forget_grant(const std::string& digest);
  void remember_revoked(const std::string& jti, int64_t exp);
  // Drops from memory the revocations and grants that expired: only those
  // are visited, the tables being ordered by expiry.
  void forget_expired(int64_t now);
  // Runs `writes` as one transaction of the state file, when there is one;
  // its failure is the caller's Internal error ("state file cannot be
  // written: ..."), and the caller then changes nothing in memory.
  Outcome<Done> commit(const Writes& writes);
  static SavedUser to_saved(const StoredUser& user);
  StoredUser* find_user_by_id(std::string_view id);
  StoredUser* find_user_by_name(std::string_view username);
  const License* find_license(std::string_view key) const;
  void put_license(uint64_t seq, License license);
  // The licenses in creation order, shared with the lists that run outside
  // the lock; rebuilt by the first list after a change.
  using LicenseView = std::vector<std::shared_ptr<const License>>;
  std::shared_ptr<const LicenseView> license_view();
  Outcome<Done> set_license_status(const Authorization& auth, std::string_view key,
                                   const char* from, const char* to);
  int64_t now_seconds() const;

  const std::string key_;
  const std::chrono::seconds token_ttl_;
  const Clock clock_;
  PasswordGate passwords_;
  // Checked in place of a missing user's hash, so that a login takes as
  // long whether the name exists or not.
  const PasswordHash dummy_password_;

  StateFile* file_ = nullptr;
  mutable std::mutex mu_;
  LoginThrottle login_throttle_;
  VerificationCodes codes_;
  std::vector<StoredUser> users_;                           // in creation order
  std::map<std::string, RefreshGrant> refresh_grants_;      // by SHA-256 of the token
  std::multimap<TimePoint, std::string> grants_by_expiry_;  // -> digest
  std::map<std::string, int64_t> revoked_;                  // access jti -> its exp
  std::multimap<int64_t, std::string> revoked_by_exp_;      // exp -> jti
  // By creation sequence. A stored license is never changed in place, only
  // replaced, so that a snapshot taken by a list stays as it was.
  std::map<uint64_t, std::shared_ptr<const License>> licenses_;
  std::shared_ptr<const LicenseView> license_view_;        // empty after a change
  std::unordered_map<std::string, uint64_t> license_seq_;  // key -> sequence
  uint64_t next_seq_ = 0;  // the order of licenses in memory; the file numbers its own
  uint64_t max_page_size_ = kDefaultMaxPageSize;
};

}  // namespace permitd
