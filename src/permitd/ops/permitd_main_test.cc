/*
 * Writes key files into a temporary directory and reads them back through read_key_file, to fix
 * what is trimmed, the shortest length and the message for a missing file.
 */
#include "permitd/ops/permitd_main.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace permitd {
namespace {

TEST(KeyFile, DropsOneLineEndAndNeedsThirtyTwoBytes) {
  TempDir tmp("permitd-key");
  ASSERT_FALSE(tmp.path().empty());
  const std::string dir = tmp.path() + "/";
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + name, std::ios::binary) << text;
    return dir + name;
  };
  const std::string key(32, 'z');
  auto ok = read_key_file(write("permitd_key_ok", key + "\r\n"));
  ASSERT_TRUE(ok.ok()) << ok.message();
  EXPECT_EQ(ok.value(), key);

  // The file has 32 bytes but the key in it 31, so the size check must follow the trimming.
  auto short_key = read_key_file(write("permitd_key_short", std::string(31, 'z') + "\n"));
  ASSERT_FALSE(short_key.ok());
  EXPECT_NE(short_key.message().find("at least 32 bytes"), std::string::npos);

  auto missing = read_key_file(dir + "permitd_no_such_key");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "open " + dir + "permitd_no_such_key: no such file or directory");
}

}  // namespace
}  // namespace permitd
