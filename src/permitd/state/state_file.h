#pragma once
// permitd's state on disk: an SQLite database in WAL mode, read whole at
// start and written through at every change. Each change is one
// transaction, committed with a full sync before the call is answered, so
// that what a caller was told is done survives a crash, and a change that
// failed (a full disk) left nothing behind. One permitd at a time holds the
// file: a second one is refused at open, while readers (a backup) are not.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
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

// The writes of one transaction. Each returns the first failure; once one
// failed, the transaction is rolled back whatever the caller does next.
class StateWrites {
 public:
  Status insert_user(const SavedUser& user);
  Status update_user(const SavedUser& user);
  Status delete_user(const std::string& id);
  // The file numbers the row itself; memory keeps an order of its own.
  Status insert_license(const License& license);
  Status set_license_status(const std::string& key, const std::string& status);
  Status delete_license(const std::string& key);
  Status put_revoked(const std::string& jti, int64_t exp);
  Status insert_grant(const SavedGrant& grant);
  Status delete_grant(const std::string& digest);
  // The grants of the user `id`, or the one issued with access token `jti`.
  Status delete_grants_of_user(const std::string& id);
  Status delete_grants_of_access(const std::string& jti);
  // Drops revocations and grants that expired by `now` (seconds).
  Status purge_expired(int64_t now);

 private:
  friend class StateFile;
  explicit StateWrites(sqlite3* db) : db_(db) {}
  template <class Bind>
  Status run(const char* sql, Bind bind);
  sqlite3* db_;
};

class StateFile {
 public:
  ~StateFile();
  StateFile(const StateFile&) = delete;
  StateFile& operator=(const StateFile&) = delete;

  // Opens `path`, creating it readable by its owner only, takes it for this
  // process (refused while another permitd has it), checks what it holds
  // and brings the layout up to date.
  static Result<std::unique_ptr<StateFile>> open(const std::string& path);

  // The signing key kept in the file; `fresh` is stored and given back
  // when there is none yet.
  Result<std::string> signing_key(const std::string& fresh);
  // Everything, checked: a text that is not UTF-8 or longer than any
  // request may make is refused, so no answer ever carries one.
  Result<SavedState> load();

  // Runs `writes` in one transaction: all of it is committed, or, when it
  // or the commit fails, none of it. The error reads "state file cannot be
  // written: <reason>", with nothing of SQLite's internals in it.
  Status transaction(const std::function<Status(StateWrites&)>& writes);

 private:
  StateFile(sqlite3* db, std::string path, int lock_fd)
      : db_(db), path_(std::move(path)), lock_fd_(lock_fd) {}
  Error failure(std::string_view what) const;

  sqlite3* db_;
  std::string path_;
  int lock_fd_;  // holds the flock that keeps a second permitd out
};

// Why a write to `db` failed, in a user's words ("No space left on device").
std::string write_failure_reason(sqlite3* db);

}  // namespace permitd
