/*
 * Drives the state file against real SQLite databases, mostly through a ServiceState working on
 * top of it and now and then through a plain SQLite connection to the same path, which plants or
 * counts rows behind its back. A restart is played by destroying the service and its file and
 * opening the path again. The order matters: the file admits one holder, so the first must be gone
 * before the next open, and a service must go before the file it writes to.
 */
#include "permitd/state/state_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>

#include "permitd/state/service_state.h"
#include "support/temp_dir.h"

namespace permitd {
namespace {

using namespace std::chrono_literals;

class StateFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

  // Gives null after recording a failure that does not end the test, so callers assert the pointer
  // before using it.
  std::unique_ptr<StateFile> open_file() {
    auto f = StateFile::open(path_);
    EXPECT_TRUE(f.ok()) << f.message();
    return f.ok() ? std::move(f.value()) : nullptr;
  }

  // The service works on `file` by reference, so callers declare the file first and locals are
  // destroyed in the right order. The clock lambda reads `now_` at each call: a test moves time by
  // changing that field.
  std::unique_ptr<ServiceState> open_state(StateFile& file) {
    auto s = ServiceState::with_file(
        std::string(32, 'K'), 3600s, [this] { return now_; }, file);
    EXPECT_TRUE(s.ok()) << s.message();
    return s.ok() ? std::move(s.value()) : nullptr;
  }

  // A directory of its own: the cases run as processes side by side.
  TempDir dir_{"permitd-state"};
  // Built from `dir_`, which therefore has to stay declared above it.
  const std::string path_ = dir_ / "state.db";
  TimePoint now_ = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + 12h;
};

TEST_F(StateFileTest, MadeForItsOwnerOnlyWithTheKeyKept) {
  auto file = open_file();
  ASSERT_TRUE(file);
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto key = file->signing_key(std::string(32, 'a'));
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(key.value(), std::string(32, 'a'));
  // Lets go of the file first; otherwise the next open would be refused. The different candidate
  // key below shows that the stored one wins.
  file.reset();
  auto again = open_file()->signing_key(std::string(32, 'b'));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), std::string(32, 'a')) << "the first key stays";
}

// Everything a second service on the same file needs: the accounts with
// their passwords, the licenses in order with their status, the revoked
// and the still valid tokens, and who was deleted.
TEST_F(StateFileTest, ASecondServiceOnTheFileCarriesOn) {
  std::string admin_token, revoked_token, refresh_token, access_of_refresh, tarvo, morvane;
  {
    auto file = open_file();
    ASSERT_TRUE(file);
    auto state = open_state(*file);
    ASSERT_TRUE(state);
    ASSERT_TRUE(state->bootstrap_admin({"root", "rootpass", "root@example.com"}).ok());
    admin_token = state->login("root", "rootpass")->access_token;
    auto code = state->send_code(std::nullopt, "bob@example.com");
    ASSERT_TRUE(
        state->create_regular_user(admin_token, {"bob", "pw", "bob@example.com", *code}).ok());
    auto code2 = state->send_code(std::nullopt, "eve@example.com");
    ASSERT_TRUE(
        state->create_regular_user(admin_token, {"eve", "pw", "eve@example.com", *code2}).ok());
    // Later checks rely on this order: items[0] is bob, who gets a new password, and items[1] is
    // eve, who is deleted.
    auto users = state->list_regular_users(admin_token, {});
    ASSERT_TRUE(state->delete_regular_user(admin_token, users->items[1].id).ok());
    ASSERT_TRUE(state->reset_password(admin_token, users->items[0].id, "pw2").ok());

    tarvo =
        state->create_license(admin_token, {"tarvo", "trial", "day", 7, "d1", TarvoLimits{3, 4}})
            ->license_key;
    morvane = state
                  ->create_license(admin_token,
                                   {"morvane", "official", "unlimited", 0, "d2", MorvaneLimits{9}})
                  ->license_key;
    ASSERT_TRUE(state->invalidate_license(admin_token, tarvo).ok());

    // A login separate from `admin_token`, so that logging it out leaves the admin's own token
    // usable after the restart.
    revoked_token = state->login("root", "rootpass")->access_token;
    ASSERT_TRUE(state->logout(revoked_token).ok());
    auto pair = state->login("root", "rootpass");
    refresh_token = pair->refresh_token;
    access_of_refresh = pair->access_token;
  }

  // The block above has ended, so the first service and its hold on the file are gone. The clock
  // has not moved, so no token has expired in between.
  auto file = open_file();
  auto state = open_state(*file);
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->need_guide());
  EXPECT_TRUE(state->user_info(admin_token).ok());
  EXPECT_FALSE(state->user_info(revoked_token).ok()) << "logged out before the restart";
  EXPECT_FALSE(state->login("bob", "pw").ok());
  EXPECT_TRUE(state->login("bob", "pw2").ok());
  EXPECT_FALSE(state->login("eve", "pw").ok()) << "deleted";

  auto list = state->list_licenses(admin_token, {});
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->items.size(), 2u);
  EXPECT_EQ(list->items[0].license_key, tarvo);
  EXPECT_EQ(list->items[0].status, kStatusInactive);
  EXPECT_TRUE(std::holds_alternative<TarvoLimits>(list->items[0].limits));
  EXPECT_EQ(std::get<TarvoLimits>(list->items[0].limits).max_clients, 4);
  EXPECT_EQ(list->items[1].license_key, morvane);
  EXPECT_EQ(std::get<MorvaneLimits>(list->items[1].limits).max_monitoring_clients, 9);

  auto refreshed = state->refresh(access_of_refresh, refresh_token);
  EXPECT_TRUE(refreshed.ok()) << "a refresh token outlives the restart";
  // A new license does not take the sequence of an old one.
  auto third =
      state->create_license(admin_token, {"tarvo", "trial", "day", 1, "d3", TarvoLimits{}});
  ASSERT_TRUE(third.ok());
  list = state->list_licenses(admin_token, {});
  ASSERT_EQ(list->items.size(), 3u);
  EXPECT_EQ(list->items[2].license_key, third->license_key);
}

TEST_F(StateFileTest, RefusesAFileOfALaterLayout) {
  {
    // Written with plain SQLite because StateFile would not produce this version. The 1 in the
    // expected message is kStateSchemaVersion and changes with it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  auto f = StateFile::open(path_);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.message(),
            "state file " + path_ + ": layout version 99 is newer than this permitd's (1)");
}

}  // namespace
}  // namespace permitd

namespace permitd {
namespace {

TEST_F(StateFileTest, OneHolderAtATimeWhileReadersStillGetIn) {
  auto first = open_file();
  ASSERT_TRUE(first);
  // Refused even within one process, since a flock belongs to the open file description and not to
  // the process.
  auto second = StateFile::open(path_);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.message(), "state file " + path_ + " is held by another permitd");

  // A reader, as a backup is, is not kept out.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM users", nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);

  first.reset();
  EXPECT_TRUE(open_file()) << "free again once the holder let go";
}

// Rows no request could have made are damage, found at start.
TEST_F(StateFileTest, RefusesStoredTextsNoRequestCouldHaveMade) {
  // The first text ends in C3, which opens a two-byte UTF-8 sequence that never finishes; the
  // second is 200 characters against a limit of 128; the third holds an ESC, character 27.
  const struct {
    const char* sql;
    const char* problem;
  } cases[] = {
      {"UPDATE licenses SET device_id = CAST(X'6465C3' AS TEXT)", "device id is not UTF-8"},
      {"UPDATE licenses SET creator_user = printf('%.200c', 'x')",
       "creator is longer than 128 bytes"},
      {"UPDATE users SET real_name = 'a' || char(27) || '[2J'",
       "real name must not contain control characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    // Each case starts from a new database, or the damage of the previous one would still be
    // there. On the first round there is nothing to remove, which does no harm.
    std::remove(path_.c_str());
    {
      auto file = open_file();
      ASSERT_TRUE(file);
      auto state = open_state(*file);
      ASSERT_TRUE(state->bootstrap_admin({"root", "rootpass", "root@example.com"}).ok());
      const std::string token = state->login("root", "rootpass")->access_token;
      ASSERT_TRUE(
          state->create_license(token, {"tarvo", "trial", "day", 7, "d1", TarvoLimits{3, 4}}).ok());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    // Opening still succeeds: these texts are only refused when load() reads the rows.
    auto file = open_file();
    ASSERT_TRUE(file);
    auto loaded = file->load();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.message(), "state file " + path_ + " is damaged: " + c.problem);
  }
}

// Counts over a read-only connection of its own, while the file is still held. Gives -1 on
// failure, which no count can equal. The table name is joined into the text because SQL parameters
// cannot stand for identifiers.
int64_t rows(const std::string& path, const char* table) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("SELECT count(*) FROM ") + table;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    // Comes before the close, as sqlite3_close refuses a connection with statements left; a null
    // statement is accepted.
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

TEST_F(StateFileTest, ExpiredGrantsAndRevocationsArePurged) {
  auto file = open_file();
  ASSERT_TRUE(file);
  auto state = open_state(*file);
  ASSERT_TRUE(state->bootstrap_admin({"root", "rootpass", "root@example.com"}).ok());
  // Twenty logins leave twenty grants; the ten with an even `i` log out, each trading its grant
  // for a revocation, hence 10 and 10 below.
  for (int i = 0; i < 20; ++i) {
    auto pair = state->login("root", "rootpass");
    ASSERT_TRUE(pair.ok());
    if (i % 2 == 0) {
      ASSERT_TRUE(state->logout(pair->access_token).ok());
    }
  }
  EXPECT_EQ(rows(path_, "refresh_grants"), 10);
  EXPECT_EQ(rows(path_, "revoked"), 10);
  // Past the grants' lifetime (and the tokens'): the next login purges.
  now_ += kRefreshTokenLifetime + 1s;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(state->login("root", "rootpass").ok());
  // Just the three new grants: the ten old ones went, and a purge at each login spared those still
  // valid.
  EXPECT_EQ(rows(path_, "refresh_grants"), 3);
  EXPECT_EQ(rows(path_, "revoked"), 0);
}

}  // namespace
}  // namespace permitd
