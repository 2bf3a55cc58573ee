#include "commands/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

TEST(ExportFileName, LastComponentOrTheDefault) {
  struct Case {
    std::string file_path;
    std::string key;
    std::string name;
  };
  const Case cases[] = {
      {"", "K1", "license_K1.key"},
      {"", "", "license_.key"},
      {"lic.key", "K1", "lic.key"},
      {"/var/lib/exports/2025/lic.key", "K1", "lic.key"},
      {"../../etc/passwd", "K1", "passwd"},
      {"exports/", "K1", "license_K1.key"},
      {"/", "K1", "license_K1.key"},
      {"..", "K1", "license_K1.key"},
      {".", "K1", "license_K1.key"},
      {"/srv/..", "K1", "license_K1.key"},
      {"a/.", "K1", "license_K1.key"},
      {"...", "K1", "license_K1.key"},
      {".hidden", "K1", "license_K1.key"},
      {"../../../home/op/.bashrc", "K1", "license_K1.key"},
      {".hidden/lic.key", "K1", "lic.key"},
      {"lic.key.", "K1", "lic.key."},
      {" .key", "K1", " .key"},
      {" ", "K1", " "},
      {"a\\b.key", "K1", "a\\b.key"},
      // Control characters: C0 (tab and newline too), DEL, C1; not their neighbours.
      {"lic\x1b]0;x\x07.key", "K1", "license_K1.key"},
      {"lic\t.key", "K1", "license_K1.key"},
      {"lic\n.key", "K1", "license_K1.key"},
      {"lic\r", "K1", "license_K1.key"},
      {std::string("lic\0.key", 8), "K1", "license_K1.key"},
      {"\x01", "K1", "license_K1.key"},
      {"\x1f", "K1", "license_K1.key"},
      {"lic\x7f", "K1", "license_K1.key"},
      {"lic\xc2\x80", "K1", "license_K1.key"},
      {"lic\xc2\x9b"
       "2J",
       "K1", "license_K1.key"},
      {"lic\xc2\x9f", "K1", "license_K1.key"},
      {"lic\xc2\xa0.key", "K1", "lic\xc2\xa0.key"},
      {"lic\xc2", "K1", "lic\xc2"},
      // A lone byte 80..9F is the 8-bit form of a C1 control.
      {"\x9b", "K1", "license_K1.key"},
      {"lic\xe6\x97\x9b", "K1", "lic\xe6\x97\x9b"},
      {"caf\xc3\xa9 ~.key", "K1", "caf\xc3\xa9 ~.key"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(export_file_name(c.file_path, c.key), c.name) << '"' << c.file_path << '"';
  }
}

class WriteExportFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path();
    old_mask_ = umask(022);
  }
  void TearDown() override { umask(old_mask_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  static std::string content_of(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static mode_t mode_of(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }

  TempDir tmp_{"permitctl-export"};
  std::string dir_;
  mode_t old_mask_ = 0;
};

TEST_F(WriteExportFile, NewFileHoldsTheBytesWithMode0644) {
  const std::string cases[] = {std::string("PK\0\x01\xff\r\n\0", 8), ""};
  for (const std::string& content : cases) {
    std::string p = path("new" + std::to_string(content.size()));
    Status st = write_export_file(p, content);
    ASSERT_TRUE(st.ok()) << st.message();
    EXPECT_EQ(content_of(p), content);
    EXPECT_EQ(mode_of(p), 0644u);
  }
}

TEST_F(WriteExportFile, ExistingFileIsTruncatedAndKeepsItsMode) {
  std::string p = path("old");
  std::ofstream(p) << "an older and much longer license file";
  ASSERT_EQ(chmod(p.c_str(), 0600), 0);
  for (const std::string content : {"new", ""}) {
    Status st = write_export_file(p, content);
    ASSERT_TRUE(st.ok()) << st.message();
    EXPECT_EQ(content_of(p), content);
    EXPECT_EQ(mode_of(p), 0600u);
  }
}

TEST_F(WriteExportFile, RefusesWhatItCannotWriteSafely) {
  std::ofstream(path("target")) << "keep me";
  ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
  ASSERT_EQ(symlink(path("missing").c_str(), path("dangling").c_str()), 0);
  std::filesystem::create_directory(path("dir"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  // A device node: /dev/null's numbers, where the system lets us make one.
  const bool device = mknod(path("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;

  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {path("link"), "open " + path("link") + ": too many levels of symbolic links"},
      {path("dangling"), "open " + path("dangling") + ": too many levels of symbolic links"},
      {path("dir"), "open " + path("dir") + ": is a directory"},
      {path("no/such/dir"), "open " + path("no/such/dir") + ": no such file or directory"},
      {path("fifo"), "open " + path("fifo") + ": not a regular file"},
      {path("device"), "open " + path("device") + ": not a regular file"},
  };
  for (const Case& c : cases) {
    if (c.name == path("device") && !device) continue;
    Status st = write_export_file(c.name, "new content");
    ASSERT_FALSE(st.ok()) << c.name;
    EXPECT_EQ(st.message(), c.message);
  }
  EXPECT_EQ(content_of(path("target")), "keep me");
  EXPECT_FALSE(std::filesystem::exists(path("missing")));
  // The FIFO is still one, and nothing was written into it.
  EXPECT_TRUE(std::filesystem::is_fifo(path("fifo")));
  int reader = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  char byte = 0;
  EXPECT_EQ(read(reader, &byte, 1), 0);
  close(reader);
}

TEST_F(WriteExportFile, NameWithANulByteIsRefusedNotCut) {
  std::string name = path("lic") + std::string("\0.key", 5);
  Status st = write_export_file(name, "content");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(), "open " + path("lic") + "\\x00.key: invalid argument");
  EXPECT_FALSE(std::filesystem::exists(path("lic")));
}

}  // namespace
