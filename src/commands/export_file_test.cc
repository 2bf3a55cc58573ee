/*
 * Runs export_file_name over the shared case list, and write_export_file against real files in a
 * temporary directory. The fixture fixes the umask and offers helpers that read back a file's
 * bytes and mode, so each test compares what is on disk as well as the returned status.
 */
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

#include "commands/export_file_test_cases.h"
#include "support/temp_dir.h"

namespace {

TEST(ExportFileName, LastComponentOrTheDefault) {
  for (const test_cases::ExportNameCase& c : test_cases::export_name_cases()) {
    EXPECT_EQ(export_file_name(c.file_path, c.key), c.name) << '"' << c.file_path << '"';
  }
}

class WriteExportFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path();
    // The umask belongs to the whole process and is taken from the mode of created files. With 022
    // the requested 0644 stays 0644 whatever the caller's mask was; TearDown puts the old one
    // back.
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
    // lstat looks at the entry itself, so a symbolic link would not pass for its target.
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    // Drops the file type and keeps the permission, set-id and sticky bits.
    return st.st_mode & 07777;
  }

  TempDir tmp_{"permitctl-export"};
  std::string dir_;
  mode_t old_mask_ = 0;
};

TEST_F(WriteExportFile, NewFileHoldsTheBytesWithMode0644) {
  // The explicit length 8 keeps the NUL bytes inside and at the end, which a plain literal would
  // lose. The sizes 8 and 0 also name the files "new8" and "new0", so both are newly created.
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
  // Both rounds write the same file: the long text shrinks to three bytes, then to none. Without
  // truncation the old tail would still be there.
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
  // The links, the directory and the missing path are refused by the open with the system's
  // message. The FIFO and the device are already stopped by the check before it.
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
  // Opened without blocking, since a plain open for reading would wait for a writer. A read of 0
  // then means that the pipe is empty and has no writer.
  int reader = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  char byte = 0;
  EXPECT_EQ(read(reader, &byte, 1), 0);
  close(reader);
}

TEST_F(WriteExportFile, NameWithANulByteIsRefusedNotCut) {
  // The length 5 counts the NUL and ".key". Taken as a C string the name would end at "lic", so
  // the last check looks for a file of that name.
  std::string name = path("lic") + std::string("\0.key", 5);
  Status st = write_export_file(name, "content");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(), "open " + path("lic") + "\\x00.key: invalid argument");
  EXPECT_FALSE(std::filesystem::exists(path("lic")));
}

}  // namespace
