// `license export`: the reply's file written into the working directory
// under a name of no directory part, and the write failures.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "proto/license/message.pb.h"
#include "support/cli_failure.h"
#include "support/cli_harness.h"

namespace {

using license::License;

License::ExportResponse export_reply(const std::string& file_path, const std::string& content) {
  License::ExportResponse r;
  r.set_file_path(file_path);
  r.set_content(content);
  r.set_mime_type("application/octet-stream");
  return r;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, the same as an empty file.
std::string content_of(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Names of the directory's direct entries. Comparing two such sets shows files that were added or
// removed, but not changed contents.
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

TEST(LicenseExport, WritesTheReplyUnderItsLastPathComponent) {
  struct Case {
    std::string file_path;
    std::string content;
    std::string name;
  };
  // The first path loses its directories and gives k1.lic. An empty path and one ending in ".."
  // give no usable name, so the name is built from the key: license_k1.key. The first content
  // starts with a zero byte, so its length of 7 is passed; without it the string would end before
  // that byte and be empty.
  const Case cases[] = {
      {"/var/lib/exports/2025/k1.lic", std::string("\0PK\x03\x04\xff\n", 7), "k1.lic"},
      {"", "text", "license_k1.key"},
      {"exports/..", "", "license_k1.key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_path);
    CliHarness h;
    h.fake.reply("ExportLicense", export_reply(c.file_path, c.content));
    CliRun r = h.run({"license", "export", "--key", "k1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, h.banner() + "License exported to " + c.name + "\n");
    EXPECT_EQ(content_of(h.dir() + "/" + c.name), c.content);
    auto reqs = h.fake.requests("ExportLicense");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].as<License::LicenseKey>().license_key(), "k1");
  }
}

// The first content is the longer one on purpose: a write that did not truncate the file would
// leave "secondrst, longer content".
TEST(LicenseExport, SecondExportOverwritesTheFirst) {
  CliHarness h;
  h.fake.reply("ExportLicense", export_reply("k1.lic", "the first, longer content"));
  ASSERT_EQ(h.run({"license", "export", "--key", "k1"}).status, 0);
  h.fake.reply("ExportLicense", export_reply("k1.lic", "second"));
  CliRun r = h.run({"license", "export", "--key", "k1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, h.banner() + "License exported to k1.lic\n");
  EXPECT_EQ(content_of(h.dir() + "/k1.lic"), "second");
}

TEST(LicenseExport, WriteFailures) {
  struct Case {
    std::string name;
    std::string file_path;
    std::string message;
  };
  // Both obstacles are set up in each run; file_path decides which one the export meets. The
  // message names the last path component, without the directories the reply gave.
  const Case cases[] = {
      {"symbolic link at the name", "/exports/k1.lic",
       "failed to write license file: open k1.lic: too many levels of symbolic links"},
      {"directory at the name", "/exports/sub",
       "failed to write license file: open sub: is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliHarness h;
    const std::string target = h.dir() + "/target";
    std::ofstream(target) << "keep me";
    // The link leads to an existing file, so a write that followed it would replace "keep me"
    // there, which the last check would show.
    ASSERT_EQ(symlink(target.c_str(), (h.dir() + "/k1.lic").c_str()), 0);
    std::filesystem::create_directory(h.dir() + "/sub");
    // Taken after the link and the directory are in place, so a leftover temporary file or a
    // removed entry makes the later comparison fail.
    const std::set<std::string> before = entries(h.dir());

    h.fake.reply("ExportLicense", export_reply(c.file_path, "new content"));
    CliRun r = h.run({"license", "export", "--key", "k1"});
    EXPECT_TRUE(failed_with(r, c.message));
    // Just the banner: the success line must not appear when the write failed.
    EXPECT_EQ(r.out, h.banner());
    EXPECT_EQ(entries(h.dir()), before);
    EXPECT_EQ(content_of(target), "keep me");
  }
}

}  // namespace
