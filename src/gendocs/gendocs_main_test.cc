/*
 * Runs the generator into temporary directories and reads back the files it wrote. Besides fixed
 * strings, the tests take the examples out of the finished pages: literal_blocks undoes the roff
 * markup, invocations cuts the blocks into argument words, and these are checked against the
 * command tree and permitd's option parser. One example is run in a real shell, so a change to a
 * page's example text can fail here.
 */
#include "gendocs/gendocs_main.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gendocs/doc_tree.h"
#include "permitd/options/options.h"
#include "support/temp_dir.h"

namespace gendocs {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Gives an empty string when the file cannot be opened, so a document that was not written fails
// the text matches that follow.
std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(Gendocs, WritesPageAndScriptsOfTheRealTree) {
  TempDir dir;
  StringOutput out, err;
  // Uses both spellings of an option, `--name=value` and `--name value`, so that each path through
  // the parser is covered.
  int status =
      run_gendocs({"--out", dir.path(), "--version=9.8.7", "--date", "2025-03-01"}, out, err);
  ASSERT_EQ(status, 0) << err.data;
  // A successful run is silent on both streams.
  EXPECT_EQ(out.data + err.data, "");

  const std::string page = slurp(dir / "permitctl.1");
  EXPECT_THAT(page, StartsWith(".TH \"PERMITCTL\" 1 \"2025-03-01\" \"permitctl 9.8.7\""));
  EXPECT_THAT(page, HasSubstr(".SS \"permitctl license config default get\""));
  EXPECT_THAT(page, HasSubstr(".SS \"permitctl user login\"\nLogin as a user\n"));
  EXPECT_THAT(slurp(dir / "permitctl.bash"), HasSubstr("complete -F _permitctl 'permitctl'"));
  // zsh's completion system looks for the #compdef tag on the first line, so nothing may come
  // before it.
  EXPECT_THAT(slurp(dir / "_permitctl"), StartsWith("#compdef permitctl\n"));
  EXPECT_THAT(slurp(dir / "permitctl.fish"), HasSubstr("license"));
}

// The lines of every literal block of a page as a reader copies them from
// the rendered page: roff escapes undone, a line that ends in a backslash
// joined with the next.
std::vector<std::vector<std::string>> literal_blocks(const std::string& page) {
  std::vector<std::vector<std::string>> blocks;
  std::istringstream lines(page);
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == ".nf") {
      inside = true;
      // Each .nf opens a new block before `inside` lets any line through, which is why
      // blocks.back() below always has an element.
      blocks.emplace_back();
      continue;
    }
    if (line == ".fi") inside = false;
    if (!inside) continue;
    // The backslash escape is undone last. Done first, `\(rs&` would turn into `\&` and the next
    // replacement would delete it, losing two characters of the example.
    line = std::regex_replace(line, std::regex(R"(\\&)"), "");
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line = std::regex_replace(line, std::regex(R"(\\\(rs)"), "\\");
    std::vector<std::string>& block = blocks.back();
    // `day \` followed by `    --periodLength 30` becomes one line. The extra spaces do no harm,
    // as invocations splits on whitespace.
    if (!block.empty() && !block.back().empty() && block.back().back() == '\\') {
      block.back().pop_back();
      block.back() += line;
    } else {
      block.push_back(line);
    }
  }
  return blocks;
}

// The words after `program` on each example line that runs it (as a word
// of its own, a path or inside "<(...)"), up to a pipe, redirection or end
// of a command.
std::vector<std::vector<std::string>> invocations(const std::string& page,
                                                  const std::string& program) {
  std::vector<std::vector<std::string>> found;
  // The program name must be followed by whitespace or the line end, so `permitctl.bash` does not
  // count as a run of permitctl.
  const std::regex start("(^|[\\s/(])" + program + "(\\s|$)");
  for (const auto& block : literal_blocks(page)) {
    for (const std::string& line : block) {
      std::smatch m;
      if (!std::regex_search(line, m, start)) continue;
      std::string rest = m.suffix();
      // For `source <(permitctl completion bash | tail -n +2)` this leaves `completion bash`.
      // Without any of these characters the whole rest is kept.
      rest = rest.substr(0, rest.find_first_of("|;&>)"));
      std::istringstream words(rest);
      found.emplace_back();
      for (std::string w; words >> w;) found.back().push_back(w);
    }
  }
  return found;
}

// Every example in the pages runs as typed: the commands exist, with the
// flags and options they are given and every flag they require.
TEST(Gendocs, ExamplesUseRealCommandsFlagsAndOptions) {
  TempDir dir;
  StringOutput out, err;
  ASSERT_EQ(run_gendocs({"--out", dir.path(), "--unit", "/usr/lib/systemd/system/permitd.service"},
                        out, err),
            0)
      << err.data;

  DocTree tree;
  const auto client = invocations(slurp(dir / "permitctl.1"), "permitctl");
  // Guards against a loop over nothing: if the extraction broke, the checks below would pass
  // without testing an example. The EXAMPLES section alone gives eleven runs.
  EXPECT_GE(client.size(), 10u);
  for (const auto& words : client) {
    const std::string shown = ::testing::PrintToString(words);
    const cli::Command* cmd = &tree.root();
    size_t i = 0;
    // Words up to the first one with a dash name the path of sub-commands, walked down from the
    // root.
    for (; i < words.size() && words[i].rfind('-', 0) != 0; ++i) {
      const cli::Command* next = nullptr;
      for (const auto& c : cmd->children)
        if (c->name == words[i]) next = c.get();
      ASSERT_NE(next, nullptr) << "no command " << words[i] << " in " << shown;
      cmd = next;
    }
    std::vector<std::string> given;
    for (; i < words.size(); ++i) {
      // Words without two dashes are taken for the values of the flags before them.
      if (words[i].rfind("--", 0) != 0) continue;
      // `--key=K` has its equals sign at 5, so three characters, `key`, are kept. Without one, the
      // huge count makes substr take all the rest.
      given.push_back(words[i].substr(2, words[i].find('=') - 2));
      EXPECT_NE(cmd->find_flag(given.back()), nullptr) << "no flag " << words[i] << " in " << shown;
    }
    for (const cli::Flag& f : cmd->flags) {
      if (f.required) {
        EXPECT_THAT(given, ::testing::Contains(f.name)) << shown;
      }
    }
  }

  const auto service = invocations(slurp(dir / "permitd.1"), "permitd");
  EXPECT_GE(service.size(), 4u);
  for (const auto& words : service) {
    // The backup command has options of its own.
    if (!words.empty() && words[0] == "backup") continue;
    auto parsed = permitd::parse_options(words);
    EXPECT_TRUE(parsed.ok()) << ::testing::PrintToString(words) << ": "
                             << (parsed.ok() ? "" : parsed.error().message);
  }
}

// The example that makes the administrator's password file leaves it
// readable by its owner only, whatever the umask.
TEST(Gendocs, PasswordFileExampleMakesAPrivateFile) {
  TempDir dir;
  StringOutput out, err;
  ASSERT_EQ(run_gendocs({"--out", dir.path()}, out, err), 0) << err.data;
  std::string script;
  for (const auto& block : literal_blocks(slurp(dir / "permitd.1"))) {
    for (const std::string& line : block) {
      // The line that starts permitd with the file only uses it, so it must not get into the
      // script; the rest of that block is dropped too.
      if (line.rfind("permitd ", 0) == 0 && line.find("admin.pw") != std::string::npos) break;
      if (line.find("admin.pw") != std::string::npos) script += line + "\n";
    }
  }
  ASSERT_THAT(script, HasSubstr("> admin.pw"));
  // With umask 022 a plain redirection would create the file with mode 0644, so 0600 proves that
  // the example itself restricts it.
  const std::string run = "cd '" + dir.path() + "' && umask 022 && " + script;
  ASSERT_EQ(
      std::system(("sh -ec '" + std::regex_replace(run, std::regex("'"), "'\\''") + "'").c_str()),
      0)
      << script;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "admin.pw").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << script;
  EXPECT_THAT(slurp(dir / "admin.pw"), StartsWith("a long password\n"));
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
    // Only the start is compared, because the usage errors go on with the usage text.
    EXPECT_THAT(err.data, StartsWith(c.err));
    EXPECT_EQ(out.data, "");
  }
}

}  // namespace
}  // namespace gendocs
