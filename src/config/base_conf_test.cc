/*
 * Drives BaseConf end to end against real files in temporary directories: validation order, the
 * search for the file, decoding, key lookup, error texts and the environment override. Most tests
 * take a ready configuration from conf_for, run Init and then read values back through GetString.
 * The larger tables of file contents and expected values come from test_cases. Two tests touch
 * state of the whole process, the working directory and an environment variable, and put it back
 * or remove it themselves.
 */
#include "config/base_conf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "config/base_conf_test_cases.h"
#include "support/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

BaseConf conf_for(std::vector<std::string> dirs) {
  BaseConf c;
  c.ConfigName = "license.conf";
  c.ConfigType = FileTypeYAML;
  c.ConfigPath = std::move(dirs);
  return c;
}

TEST(FileTypeTest, Names) {
  EXPECT_EQ(String(FileTypeYAML), "yaml");
  EXPECT_EQ(String(FileTypeJSON), "json");
  EXPECT_EQ(String(FileTypeTOML), "toml");
  // FileType has a fixed underlying type, so values outside the enumerators can be cast to it, and
  // they reach the fallback after the switch.
  EXPECT_EQ(String(static_cast<FileType>(3)), "");
  EXPECT_EQ(String(static_cast<FileType>(-1)), "");
}

TEST(BaseConfTest, CheckStopsAtFirstFailureInOrder) {
  struct Case {
    std::string name;
    std::int64_t type;
    std::vector<std::string> paths;
    std::string want;  // "" for success
  };
  // The rows overlap failures on purpose. The first has a bad name, type and path list and must
  // report the name; the second has a bad type and no paths and must report the type.
  const Case cases[] = {
      {"", 7, {}, "config file name not found"},
      {"x", -1, {}, "config file type not supported"},
      {"x", 3, {"/"}, "config file type not supported"},
      {"x", 2, {}, "config file path not found"},
      {"x", 1, {"/"}, ""},
  };
  for (const Case& c : cases) {
    BaseConf conf;
    conf.ConfigName = c.name;
    conf.ConfigType = static_cast<FileType>(c.type);
    conf.ConfigPath = c.paths;
    Status st = conf.check();
    EXPECT_EQ(st.ok() ? "" : st.message(), c.want) << c.name << " " << c.type;
    // Init gives the same error unchanged, and its reader exists anyway.
    if (!c.want.empty()) {
      Status init = conf.Init();
      ASSERT_FALSE(init.ok());
      EXPECT_EQ(init.message(), c.want);
      EXPECT_NE(conf.v, nullptr);
      // A reader without settings answers here, so the lookup gives an empty string instead of
      // failing.
      EXPECT_EQ(conf.GetString("anything"), "");
    }
  }
}

TEST(BaseConfTest, FirstDirectoryWinsOverSecond) {
  TempDir t;
  t.write("one/license.conf", "api:\n  grpc_m: first\n");
  // Within one directory ".json" is tried before the bare name, yet "one" must win, because the
  // search finishes a directory before it moves to the next.
  t.write("two/license.conf.json", "api:\n  grpc_m: second\n");
  BaseConf c = conf_for({t / "one", t / "two"});
  ASSERT_TRUE(c.Init().ok());
  EXPECT_EQ(c.GetString("api.grpc_m"), "first");
}

TEST(BaseConfTest, CandidatesInOneDirectoryAreTriedInOrder) {
  TempDir t;
  const std::vector<std::string> order = {
      "license.conf.json",   "license.conf.toml",       "license.conf.yaml",
      "license.conf.yml",    "license.conf.properties", "license.conf.props",
      "license.conf.prop",   "license.conf.hcl",        "license.conf.tfvars",
      "license.conf.dotenv", "license.conf.env",        "license.conf.ini",
      "license.conf"};
  // All thirteen files exist at first. Each round loads the current winner, whose value is its own
  // file name, and then removes it so that the next name in the order comes up.
  for (const std::string& name : order) t.write(name, "k: " + name + "\n");
  for (const std::string& name : order) {
    BaseConf c = conf_for({t.path()});
    ASSERT_TRUE(c.Init().ok());
    // Every name is decoded as YAML, whatever its extension says.
    EXPECT_EQ(c.GetString("k"), name);
    std::filesystem::remove(t / name);
  }
}

TEST(BaseConfTest, DirectoriesAndDanglingLinksAreNotCandidates) {
  TempDir t;
  std::filesystem::create_directories(t / "one/license.conf");
  // The status query follows the link to a missing target and fails, and "license.conf" itself is
  // a directory, so nothing in "one" qualifies and the search goes on to "two".
  ASSERT_EQ(::symlink((t / "missing").c_str(), (t / "one/license.conf.json").c_str()), 0);
  t.write("two/license.conf.yaml", "api: {grpc_m: from-two}\n");
  BaseConf c = conf_for({t / "one", t / "two"});
  ASSERT_TRUE(c.Init().ok());
  EXPECT_EQ(c.GetString("api.grpc_m"), "from-two");
}

TEST(BaseConfTest, NotFoundNamesTheAbsoluteDirectoriesQuoted) {
  TempDir t;
  std::string odd = t / "a\"b\\c";
  // The same directory twice, once through "." and a doubled separator.
  BaseConf c = conf_for({odd, t / "x", t.path() + "//./x"});
  Status st = c.Init();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(),
            "fatal error reading config file: Config File \"license.conf\" Not Found in \"[" +
                t.path() + "/a\\\"b\\\\c " + t.path() + "/x]\"");
  EXPECT_EQ(c.GetString("api.grpc_m"), "");
}

TEST(BaseConfTest, RelativeDirectoryIsBelowTheWorkingDirectory) {
  TempDir t;
  t.write("config/license.conf", "api:\n  grpc_m: relative\n");
  std::string old = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(t.path().c_str()), 0);
  BaseConf c = conf_for({"./config", "config/../config"});
  // Init takes the working directory when it builds the reader, so the change must come before it.
  // The old directory is restored before `st` is checked, so a failed Init does not leave later
  // tests in the temporary one.
  Status st = c.Init();
  ASSERT_EQ(::chdir(old.c_str()), 0);
  ASSERT_TRUE(st.ok()) << st.message();
  EXPECT_EQ(c.GetString("api.grpc_m"), "relative");
  // "./config" and "config/../config" clean to the same absolute path, which is therefore listed
  // once.
  EXPECT_EQ(c.v->ConfigPaths(), std::vector<std::string>{t / "config"});
}

TEST(BaseConfTest, KeysIgnoreCaseAtEveryLevel) {
  TempDir t;
  t.write("license.conf", "API:\n  GRPC_M: upper:1\n  Other: {DeepKey: x}\n");
  BaseConf c = conf_for({t.path()});
  ASSERT_TRUE(c.Init().ok());
  EXPECT_EQ(c.GetString("api.grpc_m"), "upper:1");
  EXPECT_EQ(c.GetString("Api.Grpc_M"), "upper:1");
  EXPECT_EQ(c.GetString("api.other.deepkey"), "x");
  // The stored map itself has lower-case names; folding the case of the looked-up key alone would
  // not be enough.
  ASSERT_EQ(c.config.count("api"), 1u);
  EXPECT_EQ(c.config.at("api").map.count("other"), 1u);
}

TEST(BaseConfTest, LongestPrefixOfTheKeyIsTriedFirst) {
  for (const test_cases::ConfigLookupCase& c : test_cases::config_prefix_lookups()) {
    TempDir t;
    t.write("license.conf", c.yaml);
    BaseConf conf = conf_for({t.path()});
    // A fresh directory and reader per row keep one row's file from answering for another.
    ASSERT_TRUE(conf.Init().ok()) << c.yaml;
    EXPECT_EQ(conf.GetString(c.key), c.want) << c.yaml;
  }
}

TEST(BaseConfTest, GetStringRendersScalarsByTheCoreSchema) {
  TempDir t;
  t.write("license.conf", test_cases::kConfigScalarsFile);
  BaseConf c = conf_for({t.path()});
  Status st = c.Init();
  ASSERT_TRUE(st.ok()) << st.message();
  for (const auto& [key, want] : test_cases::config_scalar_renderings()) {
    EXPECT_EQ(c.GetString(key), want) << key;
  }
}

TEST(BaseConfTest, EmptyOrCommentOnlyFileHasNoSettings) {
  for (const std::string& content : test_cases::config_files_without_settings()) {
    TempDir t;
    t.write("license.conf", content);
    BaseConf c = conf_for({t.path()});
    Status st = c.Init();
    // No settings is a success, unlike a top level that is a list or plain text, which is refused.
    EXPECT_TRUE(st.ok()) << content << ": " << st.message();
    EXPECT_TRUE(c.config.empty());
    EXPECT_EQ(c.GetString("api.grpc_m"), "");
  }
}

TEST(BaseConfTest, UndecodableFilesAreWrappedTwice) {
  for (const auto& [content, want] : test_cases::config_files_undecodable()) {
    TempDir t;
    t.write("license.conf", content);
    BaseConf c = conf_for({t.path()});
    Status st = c.Init();
    ASSERT_FALSE(st.ok()) << content;
    // The outer prefix is added by Init and the inner one by ReadInConfig, so both layers must
    // pass the message on.
    EXPECT_THAT(st.message(), StartsWith("fatal error reading config file: While parsing config: "))
        << content;
    EXPECT_THAT(st.message(), HasSubstr(want)) << content;
  }
}

TEST(BaseConfTest, UnreadableFileGivesTheSystemMessage) {
  // A socket passes the status query, but it is no file to read.
  TempDir t;
  std::string path = t / "license.conf";
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Strictly less leaves room for the terminating zero, which the value-initialized `addr` already
  // holds after the copied path.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  path.copy(addr.sun_path, path.size());
  // Binding creates the socket's entry at `path`. The search accepts it because it is not a
  // directory, and the refusal comes from the read step.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  BaseConf c = conf_for({t.path()});
  Status st = c.Init();
  ::close(fd);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(), "fatal error reading config file: read " + path + ": not a regular file");
}

TEST(BaseConfTest, EnvironmentIsConsultedOnlyWhenAutomatic) {
  TempDir t;
  t.write("license.conf", "api:\n  grpc_m: from-file\n");
  ::setenv("PCTLTEST_API_GRPC_M", "from-env", 1);
  // The reader keeps only a pointer to the replacer, so `dots` must outlive the lookups. The key
  // becomes "PCTLTEST_API.GRPC_M" first, and replacing the dot then gives the variable's name.
  StringReplacer dots({std::pair<std::string, std::string>(".", "_")});
  BaseConf c = conf_for({t.path()});
  c.EnvPrefix = "pctltest";
  c.EnvKeyReplacer = &dots;
  ASSERT_TRUE(c.Init().ok());
  // With EnvAutomatic off, Init passes on neither prefix nor replacer, and the variable is ignored
  // although it is set.
  EXPECT_EQ(c.GetString("api.grpc_m"), "from-file");
  c.EnvAutomatic = true;
  // The switch is read during Init, so changing it takes effect only after another Init.
  ASSERT_TRUE(c.Init().ok());
  EXPECT_EQ(c.GetString("api.grpc_m"), "from-env");
  ::setenv("PCTLTEST_API_GRPC_M", "", 1);  // set but empty: the file answers
  // No new Init is needed here, since the variable is read at lookup time.
  EXPECT_EQ(c.GetString("api.grpc_m"), "from-file");
  ::unsetenv("PCTLTEST_API_GRPC_M");
}

}  // namespace
