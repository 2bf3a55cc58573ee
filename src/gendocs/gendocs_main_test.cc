#include "gendocs/gendocs_main.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace gendocs {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(Gendocs, WritesPageAndScriptsOfTheRealTree) {
  TempDir dir;
  StringOutput out, err;
  int status =
      run_gendocs({"--out", dir.path(), "--version=9.8.7", "--date", "2025-03-01"}, out, err);
  ASSERT_EQ(status, 0) << err.data;
  EXPECT_EQ(out.data + err.data, "");

  const std::string page = slurp(dir / "permitctl.1");
  EXPECT_THAT(page, StartsWith(".TH \"PERMITCTL\" 1 \"2025-03-01\" \"permitctl 9.8.7\""));
  EXPECT_THAT(page, HasSubstr(".SS \"permitctl license config default get\""));
  EXPECT_THAT(page, HasSubstr(".SS \"permitctl user login\"\nLogin as a user\n"));
  EXPECT_THAT(slurp(dir / "permitctl.bash"), HasSubstr("complete -F _permitctl 'permitctl'"));
  EXPECT_THAT(slurp(dir / "_permitctl"), StartsWith("#compdef permitctl\n"));
  EXPECT_THAT(slurp(dir / "permitctl.fish"), HasSubstr("license"));
}

TEST(Gendocs, UsageAndWriteErrors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{}, 2, "permitctl-gendocs: --out is required\n"},
      {{"--out"}, 2, "permitctl-gendocs: --out needs a value\n"},
      {{"--out", "/tmp", "--colour"}, 2, "permitctl-gendocs: unknown argument: --colour\n"},
      {{"--out", "/nonexistent-dir"},
       1,
       "permitctl-gendocs: open /nonexistent-dir/permitctl.1: no such file or directory\n"},
  };
  for (const Case& c : cases) {
    StringOutput out, err;
    EXPECT_EQ(run_gendocs(c.args, out, err), c.status) << c.err;
    EXPECT_THAT(err.data, StartsWith(c.err));
    EXPECT_EQ(out.data, "");
  }
}

}  // namespace
}  // namespace gendocs
