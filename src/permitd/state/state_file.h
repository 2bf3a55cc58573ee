#pragma once
// permitd's state on disk: an SQLite database in WAL mode, written through
// at every change and read whole at start. Every write is its own
// transaction, committed with a full sync before the call is answered, so
// that what a caller was told is done survives a crash.

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "permitd/accounts/password_hash.h"
#include "permitd/licenses/license.h"
#include "util/result.h"

namespace permitd {

// The layout this permitd writes; a file of a later version is refused.
inline constexpr int kStateSchemaVersion = 1;

struct SavedUser {
  std::string id, email, username;
  int32_t role = 0;
  std::string create_time, real_name, phone_number, country_code;
  PasswordHash password;
  int64_t generation = 0;
};

struct SavedGrant {
  std::string digest;  // of the refresh token
  std::string user_id;
  std::string access_jti;
  int64_t expires = 0;  // seconds since the epoch
};

struct SavedState {
  std::vector<SavedUser> users;                        // in creation order
  std::vector<std::pair<uint64_t, License>> licenses;  // by sequence
  std::map<std::string, int64_t> revoked;              // access jti -> its exp
  std::vector<SavedGrant> grants;
};

class StateFile {
 public:
  ~StateFile();
  StateFile(const StateFile&) = delete;
  StateFile& operator=(const StateFile&) = delete;

  // Opens `path`, creating it readable by its owner only, and brings the
  // layout up to date.
  static Result<std::unique_ptr<StateFile>> open(const std::string& path);

  // The signing key kept in the file; `fresh` is stored and given back
  // when there is none yet.
  Result<std::string> signing_key(const std::string& fresh);
  Result<SavedState> load();

  Status put_user(const SavedUser& user);
  Status delete_user(const std::string& id);
  Status put_license(uint64_t seq, const License& license);
  Status delete_license(const std::string& key);
  // Adds `jti` and drops the entries that expired by `now`.
  Status put_revoked(const std::string& jti, int64_t exp, int64_t now);
  Status put_grant(const SavedGrant& grant);
  Status delete_grant(const std::string& digest);
  // The grants of the user `id`, or the one issued with access token `jti`.
  Status delete_grants_of_user(const std::string& id);
  Status delete_grants_of_access(const std::string& jti);

 private:
  StateFile(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  Error failure(std::string_view what) const;
  // Runs `sql` with `bind` filling its parameters, to the end.
  template <class Bind>
  Status run(const char* sql, Bind bind);

  sqlite3* db_;
  std::string path_;
};

}  // namespace permitd
