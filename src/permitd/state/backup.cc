#include "permitd/state/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "util/sys_error.h"

namespace permitd {
namespace {

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

// How long the copy waits, in all, for a writer that holds the file.
constexpr int kBusyMilliseconds = 10'000;

Result<Db> open_db(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK)
    return make_error("cannot open " + path + ": " +
                      (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  sqlite3_busy_timeout(db.get(), kBusyMilliseconds);
  return db;
}

Status copy(const std::string& from, const std::string& to) {
  // SQLite's own message for a missing file names no file.
  if (::access(from.c_str(), R_OK) != 0) return make_error(path_error("open", from, errno));
  // Read-only: the backup never changes the service's file.
  auto source = open_db(from, SQLITE_OPEN_READONLY);
  if (!source.ok()) return source.error();
  auto target = open_db(to, SQLITE_OPEN_READWRITE);
  if (!target.ok()) return target.error();

  sqlite3_backup* b = sqlite3_backup_init(target->get(), "main", source->get(), "main");
  if (!b) return make_error("cannot back up " + from + ": " + sqlite3_errmsg(target->get()));
  // All pages in one step: one read transaction, so one snapshot. A writer
  // that holds the file for a moment is waited for.
  int rc = SQLITE_OK;
  for (int waited = 0;; waited += 50) {
    rc = sqlite3_backup_step(b, -1);
    if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited >= kBusyMilliseconds) break;
    sqlite3_sleep(50);
  }
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE)
    return make_error("cannot back up " + from + ": " +
                      (sqlite3_errcode(target->get()) != SQLITE_OK ? sqlite3_errmsg(target->get())
                                                                   : sqlite3_errstr(rc)));

  // The copy must open and read whole before it is called a backup.
  sqlite3_stmt* check = nullptr;
  if (sqlite3_prepare_v2(target->get(), "PRAGMA integrity_check", -1, &check, nullptr) != SQLITE_OK)
    return make_error("cannot check " + to + ": " + sqlite3_errmsg(target->get()));
  std::string verdict;
  if (sqlite3_step(check) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(check, 0);
    verdict = text ? reinterpret_cast<const char*>(text) : "";
  }
  sqlite3_finalize(check);
  if (verdict != "ok")
    return make_error("the copy " + to + " failed its integrity check: " +
                      (verdict.empty() ? std::string("no answer") : verdict));
  return {};
}

}  // namespace

Status backup_state_file(const std::string& from, const std::string& to) {
  // Made here, before SQLite sees it, so that its mode is the owner's alone
  // from the first byte and an existing file is never touched.
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST)
      return make_error(to + " already exists; a backup never overwrites a file");
    return make_error(path_error("create", to, errno));
  }
  ::close(fd);
  Status s = copy(from, to);
  if (!s.ok()) {
    ::unlink(to.c_str());
    for (const char* side : {"-journal", "-wal", "-shm"}) ::unlink((to + side).c_str());
  }
  return s;
}

}  // namespace permitd
