/*
 * Checks backups against real files in a temporary directory: one taken while the source is still
 * open, and a table of refusals. The refusals compare the exact message as well as what is left on
 * disk, since a failed backup must remove its own target but leave alone a file that was there
 * before.
 */
#include "permitd/state/backup.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "permitd/state/state_file.h"
#include "support/temp_dir.h"

namespace permitd {
namespace {

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(tmp_.path().empty()); }
  std::string path(const std::string& name) const { return tmp_.path() + "/" + name; }
  TempDir tmp_{"permitd-backup"};
};

// The copy opens as a state file with the same contents, and is the
// owner's alone.
TEST_F(BackupTest, CopiesAStateFileThatIsOpen) {
  auto source = StateFile::open(path("state.db"));
  ASSERT_TRUE(source.ok()) << source.message();
  auto key = (*source)->signing_key(std::string(32, 'k'));
  ASSERT_TRUE(key.ok());

  ASSERT_TRUE(backup_state_file(path("state.db"), path("copy.db")).ok());
  struct stat st {};
  ASSERT_EQ(::stat(path("copy.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto copy = StateFile::open(path("copy.db"));
  ASSERT_TRUE(copy.ok()) << copy.message();
  // Offers a different key on purpose: getting the 'k' key back shows that the copy carries the
  // stored one and did not adopt the key passed in.
  auto copied_key = (*copy)->signing_key(std::string(32, 'x'));
  ASSERT_TRUE(copied_key.ok());
  EXPECT_EQ(copied_key.value(), std::string(32, 'k'));
}

TEST_F(BackupTest, RefusalsLeaveNoFileBehind) {
  std::ofstream(path("existing.db")) << "keep me";
  // Readable but without an SQLite header, so this case fails after the target was created and
  // exercises its removal.
  std::ofstream(path("not-a-database")) << std::string(4096, 'x');
  ASSERT_TRUE(StateFile::open(path("state.db")).ok());
  const struct {
    std::string from, to, message;
    // True just for the target that existed before the call.
    bool to_remains;
  } cases[] = {
      {path("state.db"), path("existing.db"),
       path("existing.db") + " already exists; a backup never overwrites a file", true},
      {path("missing.db"), path("out1.db"),
       "open " + path("missing.db") + ": no such file or directory", false},
      {path("not-a-database"), path("out2.db"),
       "cannot back up " + path("not-a-database") + ": file is not a database", false},
      {path("state.db"), path("no/dir/out.db"),
       "create " + path("no/dir/out.db") + ": no such file or directory", false},
  };
  for (const auto& c : cases) {
    Status s = backup_state_file(c.from, c.to);
    ASSERT_FALSE(s.ok()) << c.to;
    EXPECT_EQ(s.message(), c.message);
    struct stat st {};
    EXPECT_EQ(::stat(c.to.c_str(), &st) == 0, c.to_remains) << c.to;
  }
  // Existing is not enough: the old content must have survived too.
  std::ifstream kept(path("existing.db"));
  std::string content;
  std::getline(kept, content);
  EXPECT_EQ(content, "keep me");
}

}  // namespace
}  // namespace permitd
