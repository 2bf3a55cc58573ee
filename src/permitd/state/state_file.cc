/*
 * Keeps the users, licenses, revoked ids, refresh grants and signing key in one SQLite file that a
 * single process holds at a time. StateFile::open locks, checks and sets up the file, and load
 * then reads the tables back into memory, refusing rows whose texts or roles break the rules.
 * Later changes go through StateFile::transaction, which hands its callback a StateWrites; each of
 * its writes runs prepared statements through StateWrites::run. StateWrites begins and commits
 * nothing itself, so a group of writes is atomic only because transaction surrounds it. Failures
 * come back as Status, Result or Error values carrying a message for the operator.
 */
#include "permitd/state/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "permitd/base/request_fields.h"
#include "util/sys_error.h"
#include "util/utf8.h"

namespace permitd {
namespace {

// IF NOT EXISTS leaves a table that is already there untouched, so a column changed here does not
// reach existing files; only new tables and indexes do. The two indexes match the conditions in
// purge_expired. There are no foreign keys, so deleting a user removes nothing from other tables.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY, email TEXT NOT NULL, username TEXT NOT NULL UNIQUE, role INTEGER NOT NULL,
  create_time TEXT NOT NULL, real_name TEXT NOT NULL, phone_number TEXT NOT NULL,
  country_code TEXT NOT NULL, salt BLOB NOT NULL, digest BLOB NOT NULL,
  generation INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS licenses (
  seq INTEGER PRIMARY KEY, license_key TEXT NOT NULL UNIQUE, application TEXT NOT NULL,
  license_type TEXT NOT NULL, create_time TEXT NOT NULL, period_unit TEXT NOT NULL,
  period_length INTEGER NOT NULL, expiration_time TEXT NOT NULL, creator_user TEXT NOT NULL,
  creator_email TEXT NOT NULL, device_id TEXT NOT NULL, status TEXT NOT NULL,
  limits_kind INTEGER NOT NULL, limit_a INTEGER NOT NULL, limit_b INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS revoked (jti TEXT PRIMARY KEY, exp INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS refresh_grants (
  digest BLOB PRIMARY KEY, user_id TEXT NOT NULL, access_jti TEXT NOT NULL,
  expires INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS revoked_by_exp ON revoked (exp);
CREATE INDEX IF NOT EXISTS grants_by_expiry ON refresh_grants (expires);
)";

// Parameters bound one after the other from 1.
struct Binder {
  sqlite3_stmt* st;
  int i = 1;
  // Calls must follow the order of the question marks in the SQL, as nothing matches them by name.
  // A parameter left out stays NULL, which a NOT NULL column refuses. SQLITE_TRANSIENT makes
  // SQLite copy the bytes, so the string need not outlive the call.
  Binder& text(const std::string& s) {
    sqlite3_bind_text(st, i++, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Binder& blob(const std::string& s) {
    sqlite3_bind_blob(st, i++, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Binder& integer(int64_t v) {
    sqlite3_bind_int64(st, i++, v);
    return *this;
  }
};

// Reads text and blobs alike, keeping embedded zero bytes because the length comes from SQLite.
// The blob call comes first so that the byte count belongs to that form of the value. SQLite gives
// a null pointer for NULL and for a zero-length blob; both become an empty string.
std::string column_string(sqlite3_stmt* st, int col) {
  const void* p = sqlite3_column_blob(st, col);
  int n = sqlite3_column_bytes(st, col);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

// Statements read whole, row by row; `row` may stop the reading by
// returning false.
template <class Row>
bool each_row(sqlite3* db, const char* sql, Row row) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return false;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
  // Finalizing after a failed step keeps that step's error on the connection, so callers can still
  // read sqlite3_errmsg once this returns false. Rows handed over before the failure are not taken
  // back.
  sqlite3_finalize(st);
  return rc == SQLITE_DONE;
}

// SQLite's account of a damaged file can quote the damaged bytes and run
// over lines: the operator gets one line of plain ASCII.
std::string one_line(std::string_view text) {
  std::string out;
  // The bytes are read as unsigned so that those from 0x80 up fail the range test instead of
  // turning negative. Each byte is judged alone: a line break becomes "; ", a tab becomes one
  // question mark and a two-byte UTF-8 character becomes two.
  for (unsigned char c : text) {
    if (c == '\n')
      out += "; ";
    else
      out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  return out;
}

// Reads the connection's latest error, so it has to be called before a finalize, rollback or other
// call can replace it.
Error write_error(sqlite3* db) {
  return make_error("state file cannot be written: " + write_failure_reason(db));
}

// The stored texts are checked against the bounds of the requests that
// made them: a row no request could have written is damage.
Status check_texts(std::initializer_list<Field> fields) {
  for (const Field& f : fields)
    if (!utf8::is_valid(f.value)) return make_error(std::string(f.label) + " is not UTF-8");
  auto bad = check_fields(fields);
  if (!bad.ok()) return make_error(bad.error().message);
  return {};
}

// These limits also decide what load accepts: lowering one can turn rows already stored into
// damage and keep the whole file from loading.
Field word(std::string_view label, const std::string& v) { return {label, v, kMaxKeyBytes, true}; }
Field name(std::string_view label, const std::string& v) { return {label, v, kMaxNameBytes, true}; }
Field email(const std::string& v) { return {"e-mail address", v, kMaxEmailBytes, true}; }

// Checks the role and the texts; the salt, digest and generation are taken as stored. A new role
// number must be admitted here too, or a file holding it will no longer load.
Status check_user(const SavedUser& u) {
  if (u.role != 1 && u.role != 2) return make_error("a user's role is unknown");
  return check_texts({word("user id", u.id), email(u.email), name("user name", u.username),
                      word("creation time", u.create_time), name("real name", u.real_name),
                      name("phone number", u.phone_number), word("country code", u.country_code)});
}

// Looks at the encoding and bounds of the texts alone. Whether a status or period unit is one the
// program knows is not decided here.
Status check_license(const License& l) {
  return check_texts({word("license key", l.license_key),
                      word("application", l.application),
                      word("license type", l.license_type),
                      word("creation time", l.create_time),
                      word("period unit", l.period_unit),
                      word("expiration time", l.expiration_time),
                      name("creator", l.creator_user),
                      email(l.creator_email),
                      {"device id", l.device_id, kMaxDeviceIdBytes, true},
                      word("status", l.status)});
}

}  // namespace

// The system's errno is used only for the three codes that come from file operations, since for
// others it may be left from an earlier failure. The comparison relies on primary result codes,
// which sqlite3_errcode gives while extended codes are off.
std::string write_failure_reason(sqlite3* db) {
  const int code = sqlite3_errcode(db);
  const int err = sqlite3_system_errno(db);
  if (err != 0 && (code == SQLITE_FULL || code == SQLITE_IOERR || code == SQLITE_CANTOPEN))
    return std::strerror(err);
  // SQLite can report a full database without a failed system call, for example at its page limit;
  // the operator then gets the same text as for a full disk.
  if (code == SQLITE_FULL) return std::strerror(ENOSPC);
  return sqlite3_errstr(code);
}

Error StateFile::failure(std::string_view what) const {
  return make_error("state file " + path_ + ": " + std::string(what) + ": " + sqlite3_errmsg(db_));
}

// Success means the statement ran to its end, not that it changed a row: an UPDATE or DELETE that
// matches nothing is also ok. A statement that returns rows would count as failed, because its
// first step gives SQLITE_ROW. The error is taken before the finalize.
template <class Bind>
Status StateWrites::run(const char* sql, Bind bind) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return write_error(db_);
  Binder b{st};
  bind(b);
  Status out;
  if (sqlite3_step(st) != SQLITE_DONE) out = write_error(db_);
  sqlite3_finalize(st);
  return out;
}

Result<std::unique_ptr<StateFile>> StateFile::open(const std::string& path) {
  // Made here first so that it is the owner's alone from its first byte;
  // SQLite gives its -wal and -shm files the same mode.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return make_error(path_error("open", path, errno));
  // The mode given to open applies only to a file it creates; this narrows one that was already
  // there.
  if (::fchmod(fd, 0600) != 0) {
    // Saved before close, which may set errno itself.
    int err = errno;
    ::close(fd);
    return make_error(path_error("chmod", path, err));
  }
  // A second permitd on the same file would number rows of its own and
  // answer from a memory the first one never sees. flock and SQLite's own
  // record locks are apart on Linux, so a reader (a backup) still gets in.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return make_error("state file " + path + " is held by another permitd");
    return make_error(path_error("lock", path, err));
  }

  // Without SQLITE_OPEN_CREATE, SQLite opens only the file made above. A new one is empty, which
  // SQLite accepts as a database with no tables.
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // From here the object owns both the connection and the locked descriptor, so each early return
  // below releases them. SQLite usually gives a handle even when opening fails, and that handle
  // supplies the message and still needs closing.
  std::unique_ptr<StateFile> f(new StateFile(db, path, fd));
  if (rc != SQLITE_OK) return f->failure("open");
  // Another process, such as a backup, may hold SQLite's lock; statements wait up to five seconds
  // for it before they fail as busy.
  sqlite3_busy_timeout(db, 5000);
  // A damaged file is refused before anything is written to it.
  const Error damaged = make_error("state file " + path + " is damaged");
  // quick_check yields the single row "ok" or one row for each problem found. Only the first is
  // kept for the message.
  std::string verdict;
  if (!each_row(db, "PRAGMA quick_check", [&](sqlite3_stmt* st) {
        if (verdict.empty()) verdict = column_string(st, 0);
      }))
    return make_error(damaged.message + ": " + one_line(sqlite3_errmsg(db)));
  if (verdict != "ok" && !verdict.empty())
    return make_error(damaged.message + ": " + one_line(verdict));

  // A new file reports version 0 and passes. The test comes before the setup, which would
  // otherwise stamp a newer file with this older number.
  int version = -1;
  if (!each_row(db, "PRAGMA user_version",
                [&](sqlite3_stmt* st) { version = sqlite3_column_int(st, 0); }))
    return make_error(damaged.message + ": " + one_line(sqlite3_errmsg(db)));
  if (version > kStateSchemaVersion)
    return make_error("state file " + path + ": layout version " + std::to_string(version) +
                      " is newer than this permitd's (" + std::to_string(kStateSchemaVersion) +
                      ")");
  // WAL with a full sync at each commit: a write that returned is on disk.
  const std::string setup =
      std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;") + "BEGIN;" + kSchema +
      "PRAGMA user_version=" + std::to_string(kStateSchemaVersion) + "; COMMIT;";
  if (sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return make_error("state file " + path + " cannot be set up: " + one_line(sqlite3_errmsg(db)));
  return f;
}

// The connection closes first, while the flock still keeps another permitd out. Closing any
// descriptor of the file also drops the process's POSIX record locks on it, which SQLite relies on
// while its connection is open.
StateFile::~StateFile() {
  sqlite3_close_v2(db_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

// A stored key wins and the fresh one is ignored. On first use the fresh key is returned only
// after its commit, so signatures made with it can still be checked after a restart.
Result<std::string> StateFile::signing_key(const std::string& fresh) {
  std::string key;
  if (!each_row(db_, "SELECT value FROM meta WHERE name = 'signing_key'",
                [&](sqlite3_stmt* st) { key = column_string(st, 0); }))
    return failure("read");
  if (!key.empty()) return key;
  Status s = transaction([&](StateWrites& w) {
    return w.run("INSERT INTO meta (name, value) VALUES ('signing_key', ?)",
                 [&](Binder& b) { b.blob(fresh); });
  });
  if (!s.ok()) return s.error();
  return fresh;
}

Result<SavedState> StateFile::load() {
  SavedState out;
  Status bad;
  // Keeps only the first bad row as the reason. Reading goes on, but the load fails in the end and
  // no partial state is returned.
  auto note = [&](const Status& s) {
    if (bad.ok() && !s.ok()) bad = s;
  };
  bool ok = each_row(db_,
                     "SELECT id, email, username, role, create_time, real_name, phone_number, "
                     "country_code, salt, digest, generation FROM users ORDER BY rowid",
                     [&](sqlite3_stmt* st) {
                       SavedUser u;
                       u.id = column_string(st, 0);
                       u.email = column_string(st, 1);
                       u.username = column_string(st, 2);
                       u.role = sqlite3_column_int(st, 3);
                       u.create_time = column_string(st, 4);
                       u.real_name = column_string(st, 5);
                       u.phone_number = column_string(st, 6);
                       u.country_code = column_string(st, 7);
                       u.password.salt = column_string(st, 8);
                       u.password.digest = column_string(st, 9);
                       u.generation = sqlite3_column_int64(st, 10);
                       note(check_user(u));
                       out.users.push_back(std::move(u));
                     }) &&
            each_row(db_,
                     "SELECT seq, license_key, application, license_type, create_time, "
                     "period_unit, period_length, expiration_time, creator_user, creator_email, "
                     "device_id, status, limits_kind, limit_a, limit_b FROM licenses ORDER BY seq",
                     [&](sqlite3_stmt* st) {
                       License l;
                       l.license_key = column_string(st, 1);
                       l.application = column_string(st, 2);
                       l.license_type = column_string(st, 3);
                       l.create_time = column_string(st, 4);
                       l.period_unit = column_string(st, 5);
                       l.period_length = sqlite3_column_int(st, 6);
                       l.expiration_time = column_string(st, 7);
                       l.creator_user = column_string(st, 8);
                       l.creator_email = column_string(st, 9);
                       l.device_id = column_string(st, 10);
                       l.status = column_string(st, 11);
                       // The kind selects the variant and must agree with insert_license: 1, 3, 50
                       // becomes TarvoLimits{3, 50}, while 2, 8, 0 becomes MorvaneLimits{8}. Any
                       // other kind leaves the limits at their default.
                       const int kind = sqlite3_column_int(st, 12);
                       const int32_t a = sqlite3_column_int(st, 13), b = sqlite3_column_int(st, 14);
                       if (kind == 1) l.limits = TarvoLimits{a, b};
                       if (kind == 2) l.limits = MorvaneLimits{a};
                       note(check_license(l));
                       out.licenses.emplace_back(static_cast<uint64_t>(sqlite3_column_int64(st, 0)),
                                                 std::move(l));
                     }) &&
            each_row(db_, "SELECT jti, exp FROM revoked",
                     [&](sqlite3_stmt* st) {
                       // Entries past their expiry are loaded as well, since the query has no time
                       // condition; purge_expired is what removes them.
                       out.revoked[column_string(st, 0)] = sqlite3_column_int64(st, 1);
                     }) &&
            each_row(db_, "SELECT digest, user_id, access_jti, expires FROM refresh_grants",
                     [&](sqlite3_stmt* st) {
                       out.grants.push_back(SavedGrant{column_string(st, 0), column_string(st, 1),
                                                       column_string(st, 2),
                                                       sqlite3_column_int64(st, 3)});
                     });
  // The && chain stops at the first query that fails, so the connection's error still belongs to
  // it.
  if (!ok)
    return make_error("state file " + path_ + " is damaged: " + one_line(sqlite3_errmsg(db_)));
  if (!bad.ok()) return make_error("state file " + path_ + " is damaged: " + bad.message());
  return out;
}

// IMMEDIATE takes the write lock at the start, so waiting for another writer happens before the
// callback runs. SQLite does not nest BEGIN: a call from within the callback, or from another
// thread meanwhile, fails. The callback must return the status of any failed write, because an ok
// result commits whatever succeeded.
Status StateFile::transaction(const std::function<Status(StateWrites&)>& writes) {
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return write_error(db_);
  StateWrites w(db_);
  Status s = writes(w);
  if (s.ok() && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    s = write_error(db_);
  // A failed commit may have rolled back already; whatever is left open goes.
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return s;
}

Status StateWrites::insert_user(const SavedUser& u) {
  return run(
      "INSERT INTO users (id, email, username, role, create_time, real_name, phone_number, "
      "country_code, salt, digest, generation) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      [&](Binder& b) {
        b.text(u.id).text(u.email).text(u.username).integer(u.role).text(u.create_time);
        b.text(u.real_name).text(u.phone_number).text(u.country_code);
        b.blob(u.password.salt).blob(u.password.digest).integer(u.generation);
      });
}

// The id is bound last because WHERE holds the tenth and final parameter. The creation time is
// left as first stored.
Status StateWrites::update_user(const SavedUser& u) {
  return run(
      "UPDATE users SET email = ?, username = ?, role = ?, real_name = ?, phone_number = ?, "
      "country_code = ?, salt = ?, digest = ?, generation = ? WHERE id = ?",
      [&](Binder& b) {
        b.text(u.email).text(u.username).integer(u.role);
        b.text(u.real_name).text(u.phone_number).text(u.country_code);
        b.blob(u.password.salt).blob(u.password.digest).integer(u.generation).text(u.id);
      });
}

// The user's refresh grants stay behind; call delete_grants_of_user in the same transaction when
// they must go too.
Status StateWrites::delete_user(const std::string& id) {
  return run("DELETE FROM users WHERE id = ?", [&](Binder& b) { b.text(id); });
}

Status StateWrites::insert_license(const License& l) {
  // Kind 0 with zero limits is stored when the variant holds neither of the two types below.
  int kind = 0;
  int64_t a = 0, b2 = 0;
  if (auto* t = std::get_if<TarvoLimits>(&l.limits)) {
    kind = 1;
    a = t->max_service_nodes;
    b2 = t->max_clients;
  } else if (auto* m = std::get_if<MorvaneLimits>(&l.limits)) {
    kind = 2;
    a = m->max_monitoring_clients;
  }
  // The file numbers the row: a plain INSERT never takes the place of one
  // already there.
  return run(
      "INSERT INTO licenses (license_key, application, license_type, "
      "create_time, period_unit, period_length, expiration_time, creator_user, creator_email, "
      "device_id, status, limits_kind, limit_a, limit_b) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      [&](Binder& b) {
        b.text(l.license_key).text(l.application);
        b.text(l.license_type).text(l.create_time).text(l.period_unit).integer(l.period_length);
        b.text(l.expiration_time).text(l.creator_user).text(l.creator_email).text(l.device_id);
        b.text(l.status).integer(kind).integer(a).integer(b2);
      });
}

Status StateWrites::set_license_status(const std::string& key, const std::string& status) {
  return run("UPDATE licenses SET status = ? WHERE license_key = ?",
             [&](Binder& b) { b.text(status).text(key); });
}

Status StateWrites::delete_license(const std::string& key) {
  return run("DELETE FROM licenses WHERE license_key = ?", [&](Binder& b) { b.text(key); });
}

// Revoking the same id again succeeds and can only lengthen its entry: with 500 stored, 300 leaves
// 500 and 900 makes it 900. Otherwise a shorter expiry could let purge_expired drop the entry too
// early.
Status StateWrites::put_revoked(const std::string& jti, int64_t exp) {
  return run(
      "INSERT INTO revoked (jti, exp) VALUES (?, ?) "
      "ON CONFLICT (jti) DO UPDATE SET exp = max(exp, excluded.exp)",
      [&](Binder& b) { b.text(jti).integer(exp); });
}

Status StateWrites::insert_grant(const SavedGrant& g) {
  return run(
      "INSERT INTO refresh_grants (digest, user_id, access_jti, expires) VALUES (?, ?, ?, ?)",
      [&](Binder& b) { b.blob(g.digest).text(g.user_id).text(g.access_jti).integer(g.expires); });
}

Status StateWrites::delete_grant(const std::string& digest) {
  // Bound as a blob because SQLite never treats a text and a blob as equal; bound as text, the
  // digest would match no row.
  return run("DELETE FROM refresh_grants WHERE digest = ?", [&](Binder& b) { b.blob(digest); });
}

Status StateWrites::delete_grants_of_user(const std::string& id) {
  return run("DELETE FROM refresh_grants WHERE user_id = ?", [&](Binder& b) { b.text(id); });
}

// Like the delete by user, this has no index on its column, so it reads the whole table.
Status StateWrites::delete_grants_of_access(const std::string& jti) {
  return run("DELETE FROM refresh_grants WHERE access_jti = ?", [&](Binder& b) { b.text(jti); });
}

// An expiry equal to now counts as past: at 1000, an entry for 1000 goes and one for 1001 stays.
// The caller must pass the time in the unit used for the stored expiries.
Status StateWrites::purge_expired(int64_t now) {
  Status s = run("DELETE FROM revoked WHERE exp <= ?", [&](Binder& b) { b.integer(now); });
  if (!s.ok()) return s;
  return run("DELETE FROM refresh_grants WHERE expires <= ?", [&](Binder& b) { b.integer(now); });
}

}  // namespace permitd
