/*
 * Tests GetConfig and File::WriteToConf on real files. The first fixture covers what is read:
 * absent, malformed, oversized and special files at both paths, and which error is reported first.
 * The second covers what is written: exact bytes, permission bits, ownership, links, leftovers and
 * the fallback when the directory does not allow new files. That last situation needs a process
 * without the right to create files, so run_in_locked_dir sets it up in a child.
 */
#include "config/file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "config/secret_file.h"
#include "support/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct stat stat_of(const std::string& path) {
  // Zeroed, so that a failed status call gives mode 0 and the comparisons with 0600 fail instead
  // of reading garbage.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

class GetConfigTest : public ::testing::Test {
 protected:
  std::string token() const { return t_ / "zelc.token"; }
  std::vector<std::string> dirs() const { return {t_ / "config", t_ / "etc"}; }
  TempDir t_;
};

TEST_F(GetConfigTest, NothingThereIsAnEmptyRecord) {
  Result<File> f = GetConfig(token(), dirs());
  ASSERT_TRUE(f.ok()) << f.message();
  EXPECT_EQ(f->ManagementUrl, "");
  EXPECT_EQ(f->Token.AccessToken, "");
  EXPECT_EQ(f->Token.RefreshToken, "");
}

TEST_F(GetConfigTest, ReadsTokensAndAddress) {
  // The lower-case "accesstoken" must still match its field, and the unknown "Extra" must be
  // ignored.
  t_.write("zelc.token", R"({"accesstoken":"acc","RefreshToken":"ref","Extra":1})");
  // Only the second directory holds a file, so the search has to pass over the first.
  t_.write("etc/license.conf", "API:\n  Grpc_M: 10.0.0.5:20088\n");
  Result<File> f = GetConfig(token(), dirs());
  ASSERT_TRUE(f.ok()) << f.message();
  EXPECT_EQ(f->ManagementUrl, "10.0.0.5:20088");
  EXPECT_EQ(f->Token.AccessToken, "acc");
  EXPECT_EQ(f->Token.RefreshToken, "ref");
}

TEST_F(GetConfigTest, TokenCacheContentCases) {
  struct Case {
    std::string content;
    bool ok;
  };
  // The empty file never reaches the decoder and "null" decodes to an empty pair. A lone newline
  // is not empty, so it is decoded and refused.
  const Case cases[] = {{"", true}, {"null", true}, {"\n", false}, {R"({"AccessToken":5})", false}};
  for (const Case& c : cases) {
    t_.write("zelc.token", c.content);
    Result<File> f = GetConfig(token(), dirs());
    EXPECT_EQ(f.ok(), c.ok) << c.content;
    if (!f.ok()) {
      EXPECT_THAT(f.message(), StartsWith("token cache: ")) << c.content;
    }
  }
}

TEST_F(GetConfigTest, TokenCacheReadErrorsCarryThePath) {
  std::filesystem::create_directories(token());
  Result<File> f = GetConfig(token(), dirs());
  ASSERT_FALSE(f.ok());
  // The failure is named "read" here, while the path through a regular file below already fails at
  // "open".
  EXPECT_EQ(f.message(), "read " + token() + ": is a directory");

  // A path through a regular file is an error, not a missing cache.
  t_.write("plain", "x");
  f = GetConfig(t_ / "plain/zelc.token", dirs());
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.message(), "open " + (t_ / "plain/zelc.token") + ": not a directory");
}

// Whatever stands at either path, the start never waits and never takes
// more than a small bound of memory: what is no regular file, or is far
// larger than any real one, is an unreadable file.
TEST_F(GetConfigTest, FilesThatAreNoSmallRegularFilesAreUnreadable) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::string why;  // after "read <path>: "
  };
  // The last row writes 1048577 bytes, one more than the limit.
  const Case cases[] = {
      {"/dev/zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "not a regular file"},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
      {"over 1 MiB",
       [](const std::string& p) { std::ofstream(p) << std::string(1024 * 1024 + 1, ' '); },
       "file too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // As the token cache.
    c.make(token());
    Result<File> f = GetConfig(token(), dirs());
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.message(), "read " + token() + ": " + c.why);
    // The cache must be gone before the second half, or its error would be returned before the
    // configuration file is looked at.
    std::filesystem::remove(token());

    // As the configuration file.
    std::filesystem::create_directories(t_ / "config");
    c.make(t_ / "config/license.conf");
    f = GetConfig(token(), dirs());
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.message(), "fatal error reading config file: read " + (t_ / "config/license.conf") +
                               ": " + c.why);
    std::filesystem::remove(t_ / "config/license.conf");
  }

  // Up to the bound a file is read whole.
  t_.write("config/license.conf", "api:\n  grpc_m: a:1\n#" + std::string(1024 * 1024 - 20, 'x'));
  // The text before the filler is 20 bytes long, so with 1048576 - 20 filler bytes the file is
  // exactly 1 MiB, the largest size accepted.
  Result<File> f = GetConfig(token(), dirs());
  ASSERT_TRUE(f.ok()) << f.message();
  EXPECT_EQ(f->ManagementUrl, "a:1");
}

TEST_F(GetConfigTest, BadTokenCacheIsReportedBeforeBadConfiguration) {
  // Both files are broken, and only the order of work inside GetConfig decides which error comes
  // out.
  t_.write("zelc.token", "{");
  t_.write("config/license.conf", "api: [\n");
  Result<File> f = GetConfig(token(), dirs());
  ASSERT_FALSE(f.ok());
  EXPECT_THAT(f.message(), StartsWith("token cache: "));

  // With the cache now decodable, the configuration error is the one left to report.
  t_.write("zelc.token", "null");
  f = GetConfig(token(), dirs());
  ASSERT_FALSE(f.ok());
  EXPECT_THAT(f.message(),
              StartsWith("fatal error reading config file: While parsing config: line "));
}

TEST_F(GetConfigTest, UnusableAddressValuesGiveEmpty) {
  // A list, a mapping, a null and a missing key all count as no address, not as an error.
  for (const char* yaml :
       {"api:\n  grpc_m: [a]\n", "api:\n  grpc_m: {a: 1}\n", "api:\n  grpc_m:\n", "other: 1\n"}) {
    t_.write("config/license.conf", yaml);
    Result<File> f = GetConfig(token(), dirs());
    ASSERT_TRUE(f.ok()) << yaml << f.message();
    EXPECT_EQ(f->ManagementUrl, "") << yaml;
  }
  t_.write("config/license.conf", "api:\n  grpc_m: 20088\n");
  Result<File> f = GetConfig(token(), dirs());
  ASSERT_TRUE(f.ok());
  // An unquoted number is a usable value and comes back as text.
  EXPECT_EQ(f->ManagementUrl, "20088");
}

class WriteToConfTest : public ::testing::Test {
 protected:
  std::string path() const { return t_ / "zelc.token"; }
  // Counts what stands in the directory, so that a temporary file left behind shows up.
  size_t entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(t_.path()),
                                             std::filesystem::directory_iterator()));
  }
  TempDir t_;
};

TEST_F(WriteToConfTest, WritesExactlyTheObjectWithBits0600) {
  ::umask(022);
  File f;
  f.SetToken("acc<", "ref");
  ASSERT_TRUE(f.WriteToConf(path()).ok());
  // The encoder writes "<" as an escape, so the comparison is with the escaped bytes.
  EXPECT_EQ(slurp(path()), R"({"AccessToken":"acc\u003c","RefreshToken":"ref"})");
  // The mask keeps the permission, set-id and sticky bits and drops the file type.
  EXPECT_EQ(stat_of(path()).st_mode & 07777, 0600u);

  f.SetToken("", "");
  ASSERT_TRUE(f.WriteToConf(path()).ok());
  EXPECT_EQ(slurp(path()), R"({"AccessToken":"","RefreshToken":""})");
  // Reads the written file back; the directory "none" does not exist, so only the cache matters.
  Result<File> back = GetConfig(path(), {t_ / "none"});
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->Token.AccessToken, "");
}

TEST_F(WriteToConfTest, ReplacesByRenameAndNarrowsWiderBits) {
  t_.write("zelc.token", "old content that is longer than the new one");
  ASSERT_EQ(::chmod(path().c_str(), 0644), 0);
  // A second name for the old file shows that it was replaced, not
  // rewritten: it keeps the old content.
  ASSERT_EQ(::link(path().c_str(), (t_ / "old").c_str()), 0);
  File f;
  f.SetToken("a", "r");
  ASSERT_TRUE(f.WriteToConf(path()).ok());
  EXPECT_EQ(slurp(path()), R"({"AccessToken":"a","RefreshToken":"r"})");
  EXPECT_EQ(stat_of(path()).st_mode & 07777, 0600u);
  EXPECT_EQ(slurp(t_ / "old"), "old content that is longer than the new one");
  // The two entries are the token file and the extra link "old".
  EXPECT_EQ(entries(), 2u);  // no temporary file left behind
}

TEST_F(WriteToConfTest, KeepsTheOwnerOfAnExistingFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file another owner";
  t_.write("zelc.token", "{}");
  ASSERT_EQ(::chown(path().c_str(), 65534, 65534), 0);
  File f;
  f.SetToken("a", "r");
  ASSERT_TRUE(f.WriteToConf(path()).ok());
  // The test runs as root here, so a new file put in place would belong to root unless the old
  // owner were carried over.
  EXPECT_EQ(stat_of(path()).st_uid, 65534u);
  EXPECT_EQ(stat_of(path()).st_gid, 65534u);
  EXPECT_EQ(stat_of(path()).st_mode & 07777, 0600u);
}

TEST_F(WriteToConfTest, KeepsASymbolicLinkALink) {
  t_.write("real/zelc.token", "{}");
  ASSERT_EQ(::symlink((t_ / "real/zelc.token").c_str(), path().c_str()), 0);
  File f;
  f.SetToken("a", "r");
  ASSERT_TRUE(f.WriteToConf(path()).ok());
  struct stat st {};
  // lstat looks at the link itself, where stat would report on its target.
  ASSERT_EQ(::lstat(path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(slurp(t_ / "real/zelc.token"), R"({"AccessToken":"a","RefreshToken":"r"})");
}

// Runs `body` in a child process that may not create files in the test
// directory: as root the child drops to "nobody" (who is given `own`, when
// not empty), otherwise the directory is made read-only. Gives the child's
// exit status, or -1 when the situation cannot be set up.
int run_in_locked_dir(const TempDir& t, const std::string& own, const std::function<int()>& body) {
  bool root = ::geteuid() == 0;
  if (root) {
    if (!own.empty() && ::chown(own.c_str(), 65534, 65534) != 0) return -1;
    // With 0755 the other user can still reach files in the directory but cannot create any there.
    if (::chmod(t.path().c_str(), 0755) != 0) return -1;
  } else if (::chmod(t.path().c_str(), 0555) != 0) {
    return -1;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    // The group goes first, because after setuid the child no longer has the right to change it.
    // Status 99 is reserved for a failed setup, so `body` must not return it.
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::chmod(t.path().c_str(), 0755);
  // A child ended by a signal also gives -1, which the callers turn into a skipped test.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 99) return -1;
  return WEXITSTATUS(status);
}

TEST_F(WriteToConfTest, RewritesInPlaceWhenTheDirectoryIsClosed) {
  t_.write("zelc.token", "old");
  ASSERT_EQ(::chmod(path().c_str(), 0644), 0);
  std::string p = path();
  // Only an exit status comes back from the child, so the lambda reduces the result to 0 or 1, and
  // the file is inspected afterwards in the parent.
  int rc = run_in_locked_dir(t_, p, [p] {
    File f;
    f.SetToken("a", "r");
    return f.WriteToConf(p).ok() ? 0 : 1;
  });
  if (rc < 0) GTEST_SKIP() << "cannot set up a directory closed to the writer";
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(slurp(p), R"({"AccessToken":"a","RefreshToken":"r"})");
  // Rewriting in place must narrow the bits as well, here from 0644.
  EXPECT_EQ(stat_of(p).st_mode & 07777, 0600u);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(WriteToConfTest, ErrorsNameTheOperationAndThePath) {
  const std::string missing_dir = t_ / "no/such/dir/zelc.token";
  // The tokens can stay empty, since both writes are expected to fail on the path alone.
  File f;
  Status st = f.WriteToConf(missing_dir);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(), "open " + missing_dir + ": no such file or directory");

  // Now the target exists but is a directory, which must be refused rather than replaced.
  std::filesystem::create_directories(path());
  st = f.WriteToConf(path());
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(), "open " + path() + ": is a directory");
}

TEST_F(WriteToConfTest, DeniedWriteGivesPermissionDenied) {
  // The file is not the writer's and the directory is closed to it.
  t_.write("zelc.token", "{}");
  ASSERT_EQ(::chmod(path().c_str(), 0444), 0);
  std::string p = path();
  // An empty `own` leaves the file with its present owner, so as root the child faces a file it
  // does not own.
  int rc = run_in_locked_dir(t_, "", [p] {
    File f;
    Status st = f.WriteToConf(p);
    // The message has to be compared inside the child, because the text cannot reach the parent.
    return !st.ok() && st.message() == "open " + p + ": permission denied" ? 0 : 1;
  });
  if (rc < 0) GTEST_SKIP() << "cannot set up a directory closed to the writer";
  EXPECT_EQ(rc, 0);
  // A refused write must leave the old content whole.
  EXPECT_EQ(slurp(p), "{}");
}

}  // namespace
