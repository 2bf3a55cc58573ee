// The built program from the outside, for everything that needs no service:
// start-up (configuration file and token cache), help, the command walk,
// flag errors, completion scripts, and the commands the login gate skips.
// The configured address points at a socket that never answers, so a test
// also shows that the program did not try to reach the service.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "listen_probe.h"
#include "support/process_runner.h"

namespace e2e {
namespace {

// Runs permitctl in a Sandbox with seeded configuration or token cache files and compares exit
// code, stdout and stderr with expected texts. A start that succeeds prints the banner with the
// configured address on stdout, followed by the command's output; a start that fails leaves stdout
// empty and reports on stderr. Tests of commands go through offline(), which configures the
// ListenProbe as the service and fails if it was contacted. The start-up tables create a new
// Sandbox for each row, so files from one row cannot influence the next.
const std::string kDefaultBanner = "ZEL Controller: 127.0.0.1:20088\n";

// Compared byte for byte, so the column padding and the final newline count. The unknown-topic
// test reuses the part from "Usage:" onwards.
const std::string kRootHelp =
    "Command permitctl is used to check and operate License service.\n"
    "\n"
    "Usage:\n"
    "  permitctl [command]\n"
    "\n"
    "Available Commands:\n"
    "  completion  Generate the autocompletion script for the specified shell\n"
    "  help        Help about any command\n"
    "  license     License management commands\n"
    "  user        User management commands\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for permitctl\n"
    "\n"
    "Use \"permitctl [command] --help\" for more information about a command.\n";

const std::string kUserHelp =
    "User management commands.\n"
    "\n"
    "Usage:\n"
    "  permitctl user [command]\n"
    "\n"
    "Available Commands:\n"
    "  create      Create user\n"
    "  delete      Delete user\n"
    "  email       Email operations\n"
    "  info        Get current user info\n"
    "  list        List users\n"
    "  login       Login as a user\n"
    "  logout      Logout current user\n"
    "  password    Password operations\n"
    "  update      Update user info\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for user\n"
    "\n"
    "Use \"permitctl user [command] --help\" for more information about a command.\n";

const std::string kLicenseConfigHelp =
    "Configuration commands\n"
    "\n"
    "Usage:\n"
    "  permitctl license config [command]\n"
    "\n"
    "Available Commands:\n"
    "  default     Default configuration commands\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for config\n"
    "\n"
    "Use \"permitctl license config [command] --help\" for more information about a command.\n";

// Kept apart from the "List licenses" heading because a flag error prints the usage without that
// heading.
const std::string kLicenseListUsage =
    "Usage:\n"
    "  permitctl license list [flags]\n"
    "\n"
    "Examples:\n"
    "permitctl license list --page 1 --pageSize 10 --type trial --app tarvo --creator kelto "
    "--status active\n"
    "\n"
    "Flags:\n"
    "      --app string       Filter by application(tarvo/morvane)\n"
    "      --creator string   Filter by creator user\n"
    "  -h, --help             help for list\n"
    "      --page uint        Page number (default 1)\n"
    "      --pageSize uint    Page size (default 10)\n"
    "      --status string    Filter by status(active/inactive)\n"
    "      --type string      Filter by license type(trial/official)\n";

// Must stay below kLicenseListUsage: strings at namespace scope in one file are initialized in
// order of definition, and this one copies the other.
const std::string kLicenseListHelp = "List licenses\n\n" + kLicenseListUsage;

// The framework's three-part report of a failed command.
std::string error_report(const std::string& message, const std::string& usage) {
  // The message appears twice, around the usage. As the usage already ends in a newline, the added
  // one makes an empty line: "Error: unknown flag: --nope", the usage, an empty line, "command
  // failed: unknown flag: --nope".
  return "Error: " + message + "\n" + usage + "\n" + "command failed: " + message + "\n";
}

// An unknown command gets a pointer to --help in place of the usage. The message may span several
// lines when it carries suggestions, and it is then repeated in full in both places.
std::string unknown_command_report(const std::string& message) {
  return "Error: " + message + "\nRun 'permitctl --help' for usage.\ncommand failed: " + message +
         "\n";
}

bool starts_with(const std::string& s, const std::string& prefix) {
  // A string shorter than the prefix compares unequal and gives false; position 0 is valid even
  // for an empty string, so nothing is thrown.
  return s.compare(0, prefix.size(), prefix) == 0;
}

class PermitctlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = sandbox_unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(box.error(), "");
    // If the probe were not listening, a contact could go unnoticed and the check in offline()
    // would prove nothing.
    ASSERT_TRUE(probe.ok());
  }

  // A run whose configured service is the probe.
  RunResult offline(const std::vector<std::string>& args) {
    RunOptions o;
    o.args = args;
    o.files.push_back({"config/license.conf", "api:\n  grpc_m: " + probe.address() + "\n"});
    RunResult r = box.run(o);
    // Checked after the program has ended, and with EXPECT, so that the caller still gets the
    // result and can compare the output too.
    EXPECT_FALSE(probe.contacted()) << "the program tried to reach the service";
    return r;
  }

  std::string banner() const { return "ZEL Controller: " + probe.address() + "\n"; }

  // The usage part of a command's help, as `help` prints it.
  std::string usage_of(std::vector<std::string> path) {
    // {"user", "login"} becomes "help user login". The banner and the description precede "Usage:"
    // in the output and are cut off below.
    path.insert(path.begin(), "help");
    RunResult r = offline(path);
    size_t at = r.out.find("Usage:");
    EXPECT_NE(at, std::string::npos) << r.describe();
    // substr would throw if given npos, so a missing "Usage:" yields an empty string after the
    // failure has been recorded.
    return at == std::string::npos ? "" : r.out.substr(at);
  }

  Sandbox box;
  ListenProbe probe;
};

TEST_F(PermitctlTest, ConfigurationFileDecidesTheAddressInTheBanner) {
  const std::string etc = "/etc/zel/controller/config/";
  struct Case {
    std::string name;
    std::vector<SeedFile> files;
    std::string cwd;
    std::string address;
  };
  const Case cases[] = {
      {"no file anywhere", {}, "", "127.0.0.1:20088"},
      {"empty address", {{"config/license.conf", "api:\n  grpc_m: \"\"\n"}}, "", "127.0.0.1:20088"},
      {"comments only", {{"config/license.conf", "# nothing yet\n"}}, "", "127.0.0.1:20088"},
      {"empty file", {{"config/license.conf", ""}}, "", "127.0.0.1:20088"},
      {"a list is no address",
       {{"config/license.conf", "api:\n  grpc_m: [a, b]\nother: 1\n"}},
       "",
       "127.0.0.1:20088"},
      {"system directory",
       {{etc + "license.conf", "api:\n  grpc_m: etc.example:1\n"}},
       "",
       "etc.example:1"},
      {"working directory beats system directory",
       {{etc + "license.conf.yaml", "api:\n  grpc_m: etc.example:1\n"},
        {"config/license.conf", "api:\n  grpc_m: work.example:1\n"}},
       "",
       "work.example:1"},
      {".yaml beats the plain name",
       {{"config/license.conf", "api:\n  grpc_m: plain:1\n"},
        {"config/license.conf.yaml", "api:\n  grpc_m: yaml:1\n"}},
       "",
       "yaml:1"},
      {".json beats .yaml and is read as YAML",
       {{"config/license.conf.yaml", "api:\n  grpc_m: yaml:1\n"},
        {"config/license.conf.json", "api:\n  grpc_m: json:1\n"}},
       "",
       "json:1"},
      {"a directory of that name is skipped",
       {{"config/license.conf", "", 0755, true},
        {etc + "license.conf", "api:\n  grpc_m: etc.example:1\n"}},
       "",
       "etc.example:1"},
      {"upper-case keys", {{"config/license.conf", "API:\n  GRPC_M: upper:1\n"}}, "", "upper:1"},
      {"dotted top-level key", {{"config/license.conf", "api.grpc_m: dotted:1\n"}}, "", "dotted:1"},
      {"bare number", {{"config/license.conf", "api:\n  grpc_m: 8080\n"}}, "", "8080"},
      {"./config is below the working directory",
       {{"config/license.conf", "api:\n  grpc_m: top:1\n"},
        {"sub/config/license.conf", "api:\n  grpc_m: sub:1\n"}},
       "sub",
       "sub:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In a shared box, a config/license.conf left by an earlier row would take precedence over the
    // file that "system directory" means to test.
    Sandbox fresh;
    RunOptions o;
    o.files = c.files;
    o.cwd = c.cwd;
    if (!c.cwd.empty()) fresh.make_dir(c.cwd);
    RunResult r = fresh.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // Without arguments the program prints the root help after the banner, so the chosen address
    // can be read without any service.
    EXPECT_EQ(r.out, "ZEL Controller: " + c.address + "\n" + kRootHelp);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(PermitctlTest, BrokenConfigurationFileStopsStartUp) {
  struct Case {
    std::string name;
    SeedFile file;
    bool as_nobody;
    std::string prefix;
  };
  const std::string reading =
      "failed to init CLI: fatal error config file: fatal error reading config file: ";
  // Both parse failures add "While parsing config: " to the common prefix; a file that cannot be
  // opened does not. The unreadable row needs as_nobody because root is not held back by mode
  // 0600.
  const Case cases[] = {
      {"syntax error",
       {"config/license.conf", "api: [unclosed\n"},
       false,
       reading + "While parsing config: "},
      {"top level not a mapping",
       {"config/license.conf", "- a\n- b\n"},
       false,
       reading + "While parsing config: "},
      {"unreadable", {"config/license.conf", "api:\n  grpc_m: x:1\n", 0600}, true, reading},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox fresh;
    RunOptions o;
    o.files = {c.file};
    o.as_nobody = c.as_nobody;
    RunResult r = fresh.run(o);
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(starts_with(r.err, c.prefix)) << r.err;
    // The prefix test alone would also pass if the underlying message were empty.
    EXPECT_GT(r.err.size(), c.prefix.size()) << "the decoder's or system's message is missing";
    EXPECT_EQ(r.err.back(), '\n');
    if (c.as_nobody) {
      EXPECT_NE(r.err.find("permission denied"), std::string::npos) << r.err;
    }
  }
}

TEST_F(PermitctlTest, TokenCacheAtStartUp) {
  const std::string init_failed = "failed to init CLI: fatal error config file: ";
  struct Case {
    std::string name;
    // nullopt means that no cache file is seeded, which differs from a file of zero bytes.
    std::optional<SeedFile> cache;
    bool ok;
    std::string err;  // exact when it ends in a newline, else a prefix
    bool as_nobody = false;
  };
  auto cache = [](std::string content, mode_t mode = 0600) {
    return SeedFile{"/var/run/zelc.token", std::move(content), mode};
  };
  // Zero bytes and "null" count as an empty cache, but a single newline is an error. Member names
  // match regardless of case and extra members are ignored, while a wrong type or a second value
  // stops the start.
  const Case cases[] = {
      {"missing", std::nullopt, true, ""},
      {"zero bytes", cache(""), true, ""},
      {"null", cache("null"), true, ""},
      {"member names in lower case", cache(R"({"accesstoken":"a","refreshtoken":"r"})"), true, ""},
      {"extra member", cache(R"({"AccessToken":"a","RefreshToken":"r","Other":[1]})"), true, ""},
      {"null members", cache(R"({"AccessToken":null,"RefreshToken":null})"), true, ""},
      {"a single newline", cache("\n"), false, init_failed},
      {"access token is a number", cache(R"({"AccessToken":1,"RefreshToken":""})"), false,
       init_failed},
      {"cut short", cache(R"({"AccessToken":"a","Refre)"), false, init_failed},
      {"two values", cache(R"({} {})"), false, init_failed},
      {"not an object", cache(R"(["a"])"), false, init_failed},
      {"a directory", SeedFile{"/var/run/zelc.token", "", 0755, true}, false,
       init_failed + "read /var/run/zelc.token: is a directory\n"},
      {"unreadable", cache(R"({"AccessToken":"","RefreshToken":""})", 0600), false,
       init_failed + "open /var/run/zelc.token: permission denied\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox fresh;
    RunOptions o;
    if (c.cache) o.files = {*c.cache};
    o.as_nobody = c.as_nobody;
    RunResult r = fresh.run(o);
    if (c.ok) {
      EXPECT_EQ(r.exit_code, 0) << r.describe();
      EXPECT_EQ(r.out, kDefaultBanner + kRootHelp);
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.exit_code, 1) << r.describe();
      EXPECT_EQ(r.out, "");
      // Rows that expect failure must give a non-empty err, since back() on an empty string is
      // undefined. Rows with ok set never get here.
      if (c.err.back() == '\n') {
        EXPECT_EQ(r.err, c.err);
      } else {
        EXPECT_TRUE(starts_with(r.err, c.err)) << r.err;
        // The 1 stands for the closing newline: a report of just the prefix and a newline has
        // exactly that size and must fail.
        EXPECT_GT(r.err.size(), c.err.size() + 1) << "the decoder's message is missing";
        // One line: nothing but the entry's report.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
      }
    }
    // Start-up only reads the cache.
    std::optional<FileState> after = fresh.read_file("/var/run/zelc.token");
    // This also requires that a missing cache is not created. It has to be an ASSERT: once it
    // holds, a value in after implies one in c.cache, which the next lines dereference.
    ASSERT_EQ(after.has_value(), c.cache.has_value());
    if (after && !c.cache->directory) {
      EXPECT_EQ(after->content, c.cache->content);
      EXPECT_EQ(after->mode, c.cache->mode);
    }
  }
}

TEST_F(PermitctlTest, BadTokenCacheIsReportedBeforeBadConfiguration) {
  RunOptions o;
  // Either file alone would stop the start, as the two tables above show, so the report reveals
  // which is read first.
  o.files = {{"/var/run/zelc.token", "\n", 0600}, {"config/license.conf", "api: [unclosed\n"}};
  RunResult r = box.run(o);
  EXPECT_EQ(r.exit_code, 1) << r.describe();
  EXPECT_TRUE(starts_with(r.err, "failed to init CLI: fatal error config file: ")) << r.err;
  // Both kinds of report begin with the prefix checked above. Only the configuration's report goes
  // on with "fatal error reading config file", so its absence shows that the cache was reported.
  EXPECT_EQ(r.err.find("config file: fatal error reading config file"), std::string::npos) << r.err;
}

TEST_F(PermitctlTest, HelpAndGroupsPrintHelpWithoutTheService) {
  struct Case {
    std::vector<std::string> args;
    std::string help;
  };
  // An unknown word below a group, as in "user nope", prints the group's help and exits with 0,
  // whereas an unknown word at the root is an error.
  const Case cases[] = {
      {{}, kRootHelp},
      {{"-h"}, kRootHelp},
      {{"--help"}, kRootHelp},
      {{"help"}, kRootHelp},
      {{"user"}, kUserHelp},
      {{"user", "nope"}, kUserHelp},
      {{"user", "--help"}, kUserHelp},
      {{"help", "user"}, kUserHelp},
      {{"license", "config"}, kLicenseConfigHelp},
      {{"help", "license", "list"}, kLicenseListHelp},
      {{"license", "list", "--help"}, kLicenseListHelp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult r = offline(c.args);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, banner() + c.help);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(PermitctlTest, HelpForAnUnknownTopicShowsTheRootUsage) {
  RunResult r = offline({"help", "nope"});
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  // The exit code is 0, yet the message and the usage go to stderr, leaving just the banner on
  // stdout.
  EXPECT_EQ(r.out, banner());
  EXPECT_TRUE(starts_with(r.err, "Unknown help topic ")) << r.err;
  EXPECT_NE(r.err.find("nope"), std::string::npos) << r.err;
  const std::string root_usage = kRootHelp.substr(kRootHelp.find("Usage:"));
  EXPECT_TRUE(r.err.ends_with(root_usage)) << r.err;
}

TEST_F(PermitctlTest, UnknownCommandAtTheRoot) {
  struct Case {
    std::string word;
    std::string suggestions;
  };
  const Case cases[] = {
      {"nope", ""},
      {"licens", "\tlicense\n"},
      {"USER", "\tuser\n"},        // case is ignored
      {"comp", "\tcompletion\n"},  // a prefix
      {"hlp", ""},                 // help is never suggested
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    RunResult r = offline({c.word});
    std::string message = "unknown command \"" + c.word + "\" for \"permitctl\"";
    // For "licens" the message becomes: unknown command "licens" for "permitctl", an empty line,
    // "Did you mean this?" and a tab with "license". Its final newline produces another empty line
    // before the "Run" hint.
    if (!c.suggestions.empty()) message += "\n\nDid you mean this?\n" + c.suggestions;
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.out, banner());
    EXPECT_EQ(r.err, unknown_command_report(message));
  }
}

TEST_F(PermitctlTest, FlagErrorsComeBeforeTheLoginGate) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // exact, or a prefix when `prefix_only`
    bool prefix_only = false;
  };
  // The page flags are unsigned, so -1 is refused. 18446744073709551616 is 2 to the power of 64,
  // one more than a 64-bit unsigned number can hold.
  const Case cases[] = {
      {{"license", "list", "--page", "abc"},
       "invalid argument \"abc\" for \"--page\" flag: ",
       true},
      {{"license", "list", "--pageSize=-1"},
       "invalid argument \"-1\" for \"--pageSize\" flag: ",
       true},
      {{"license", "list", "--page", "18446744073709551616"},
       "invalid argument \"18446744073709551616\" for \"--page\" flag: ",
       true},
      // A help flag does not hide a bad value given with it.
      {{"license", "list", "-h", "--page", "abc"},
       "invalid argument \"abc\" for \"--page\" flag: ",
       true},
      {{"license", "list", "--nope"}, "unknown flag: --nope"},
      {{"license", "list", "--page"}, "flag needs an argument: --page"},
      {{"license", "list", "---page=1"}, "bad flag syntax: ---page=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult r = offline(c.args);
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.out, banner());
    // The number parser's wording is not fixed here. The first line is taken from the actual
    // output, and the full report is rebuilt from it below, which proves that both copies of the
    // message agree and that the usage is exact.
    std::string message = r.err.substr(0, r.err.find('\n'));
    ASSERT_TRUE(starts_with(message, "Error: ")) << r.err;
    // Removes "Error: ", 7 characters, whose presence the ASSERT has just established.
    message.erase(0, 7);
    if (c.prefix_only) {
      EXPECT_TRUE(starts_with(message, c.message)) << message;
      EXPECT_GT(message.size(), c.message.size()) << "the number parser's message is missing";
    } else {
      EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(r.err, error_report(message, kLicenseListUsage));
  }
}

// `user login` skips the gate, so its missing flags are reported at once.
TEST_F(PermitctlTest, UserLoginReportsMissingFlagsWithoutTheService) {
  // The expected usage comes from the program's own help, so this test pins the error report and
  // not the flag descriptions. The next check makes sure that it belongs to the right command.
  const std::string usage = usage_of({"user", "login"});
  ASSERT_TRUE(starts_with(usage, "Usage:\n  permitctl user login [flags]\n")) << usage;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Missing flags are listed alphabetically, not in the order of the command line. "--password="
  // counts as set although its value is empty, and the stray word "extra" causes no error of its
  // own.
  const Case cases[] = {
      {{"user", "login", "--username", "a"}, "required flag(s) \"password\" not set"},
      {{"user", "login"}, "required flag(s) \"password\", \"username\" not set"},
      {{"user", "login", "extra", "--password="}, "required flag(s) \"username\" not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult r = offline(c.args);
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.out, banner());
    EXPECT_EQ(r.err, error_report(c.message, usage));
  }
}

TEST_F(PermitctlTest, CompletionScriptsFollowTheBanner) {
  for (const char* shell : {"bash", "zsh", "fish", "powershell"}) {
    SCOPED_TRACE(shell);
    RunResult r = offline({"completion", shell});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(starts_with(r.out, banner())) << r.out;
    // The script is not compared in full. The search starts behind the banner, so the name has to
    // come from the script itself.
    EXPECT_NE(r.out.find("permitctl", banner().size()), std::string::npos)
        << "a script that does not name the program";
  }
}

// The bash script, sourced by bash, completes the first word.
TEST_F(PermitctlTest, BashCompletionScriptCompletesCommands) {
  RunResult gen = offline({"completion", "bash"});
  ASSERT_EQ(gen.exit_code, 0) << gen.describe();
  // The banner is on stdout too and is not shell code, so it is cut off before bash sources the
  // file.
  box.write_file("permitctl.bash", gen.out.substr(banner().size()));

  RunOptions o;
  o.program = "/bin/bash";
  // Plays the part of bash at a Tab key. The function's name is taken from the text after "-F " in
  // the output of complete -p; the COMP_ variables describe "permitctl lic" with the cursor at its
  // end, position 13. The function gets the command, the current word and the previous word, and
  // leaves its candidates in COMPREPLY. Exit codes 2 and 3 tell a failed source from a missing
  // registration.
  o.args = {"-c",
            "source ./permitctl.bash || exit 2\n"
            "registered=$(complete -p permitctl) || exit 3\n"
            "fn=${registered#*-F }; fn=${fn%% *}\n"
            "COMP_WORDS=(permitctl lic); COMP_CWORD=1\n"
            "COMP_LINE='permitctl lic'; COMP_POINT=${#COMP_LINE}\n"
            "\"$fn\" permitctl lic permitctl\n"
            "printf '%s\\n' \"${COMPREPLY[@]}\"\n"};
  // A script that asks the program for its candidates must find it.
  std::string dir = permitctl_path();
  // Cutting at the last slash leaves the program's directory, so /a/b/permitctl would give /a/b.
  o.env = {{"PATH", dir.substr(0, dir.rfind('/')) + ":/usr/bin:/bin"}};
  RunResult r = box.run(o);
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_NE(r.out.find("license"), std::string::npos) << r.describe();
  // "user" does not start with "lic", so its absence shows that the candidates are filtered by the
  // typed word.
  EXPECT_EQ(r.out.find("user"), std::string::npos) << r.describe();
}

}  // namespace
}  // namespace e2e
