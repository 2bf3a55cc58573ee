/*
 * Checks the generated manual page in two forms: as roff source, built from a tiny hand-made
 * command tree so that exact lines can be compared, and as the text `man` shows for the program's
 * real tree. In the second form the page goes from `man_page` into a temporary file, through `man`
 * by way of `shell_output`, and back as one string. `for_each_command` then walks the same tree
 * that made the page, and `rendered_section` cuts out the part of that string to hold against a
 * command's flags.
 */
#include "gendocs/man_page.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gendocs/doc_tree.h"
#include "support/temp_dir.h"

namespace gendocs {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A tree with every kind of flag, a group and a command that skips the gate.
struct SmallTree {
  // The constructor hands the addresses of these members to the flag functions, so they live in
  // the same object as the tree.
  std::string name, mode;
  // Not zero, so the page has to print `(default 5)`; `size` starts at 0 and is expected without a
  // default.
  std::int32_t count = 5;
  std::uint64_t size = 0;
  bool dry = false;
  cli::Command root;

  SmallTree() {
    root.name = "tool";
    root.short_text = "Tool CLI";
    root.long_text = "Command tool does things.";
    cli::Command& grp = root.add("grp", "Group of things");
    cli::Command& run = grp.add("run", "Run a thing");
    run.long_text = "Runs a thing.\n\nTo run:\n\ttool grp run --name x";
    run.example = "tool grp run --name x";
    run.action = [](cli::Command&, const cli::Args&) { return Status(); };
    cli::string_flag(run, "name", &name, "Name of it").required = true;
    // Set before the flag is registered, so that "fast" is the value `string_flag` finds and the
    // page gives as the default.
    mode = "fast";
    cli::string_flag(run, "mode", &mode, "Mode");
    // Registration runs name, mode, count, size, dry-run, so the sorted list the test expects
    // cannot come from insertion order.
    cli::int32_flag(run, "count", &count, "How many");
    cli::uint64_flag(run, "size", &size, "Size");
    cli::bool_flag(run, "dry-run", &dry, "Only pretend");
    cli::Command& ungated = root.add("open", "Open without a login");
    ungated.action = run.action;
  }
};

TEST(ManPage, CommandSectionHoldsTextsUsageExampleAndFlags) {
  SmallTree t;
  ManPageInfo info;
  info.version = "1.2.3";
  // False for `open` alone, so that `tool open` gets the sentence about the gate and `tool grp`
  // and `tool grp run` do not.
  info.gated = [](const cli::Command& c) { return c.name != "open"; };
  std::string page = man_page(t.root, info);

  // `info.date` is left unset, which shows as an empty quoted field between the section number and
  // the source.
  EXPECT_THAT(page, HasSubstr(".TH \"TOOL\" 1 \"\" \"tool 1.2.3\""));
  EXPECT_THAT(page, HasSubstr(".SH NAME\ntool \\- Tool CLI\n"));
  EXPECT_THAT(page, HasSubstr(".SS \"tool grp\"\nGroup of things\n"));
  EXPECT_THAT(page, HasSubstr("Usage: \\fBtool grp\\fR [\\fIcommand\\fR]\n"));
  EXPECT_THAT(page, HasSubstr(".SS \"tool grp run\"\nRun a thing\n.PP\nRuns a thing.\n"));
  EXPECT_THAT(page, HasSubstr("Usage: \\fBtool grp run\\fR [\\fIflags\\fR]\n"));
  EXPECT_THAT(page, HasSubstr("Example:\n.RS 4\n.nf\ntool grp run \\-\\-name x\n.fi\n.RE\n"));
  // Flags sorted by name, with type, default other than zero, required.
  EXPECT_THAT(page, HasSubstr("Flags:\n"
                              ".TP\n\\fB\\-\\-count\\fR \\fIint32\\fR\nHow many (default 5)\n"
                              ".TP\n\\fB\\-\\-dry\\-run\\fR\nOnly pretend\n"
                              ".TP\n\\fB\\-\\-mode\\fR \\fIstring\\fR\nMode (default \"fast\")\n"
                              ".TP\n\\fB\\-\\-name\\fR \\fIstring\\fR\nName of it (required)\n"
                              ".TP\n\\fB\\-\\-size\\fR \\fIuint\\fR\nSize\n"));
  EXPECT_THAT(page, HasSubstr(".SS \"tool open\"\nOpen without a login\n.PP\n"
                              "Usage: \\fBtool open\\fR [\\fIflags\\fR]\n"
                              ".PP\nRuns without the login gate.\n"));
  // First and last position agree when the sentence occurs once; the check above covers the case
  // that both are npos.
  EXPECT_EQ(page.find("Runs without the login gate."), page.rfind("Runs without the login gate."));
}

TEST(ManPage, FilesNameEveryLookupInOrder) {
  SmallTree t;
  ManPageInfo info;
  info.config_dirs = {"./config", "/etc/tool"};
  info.config_extensions = {"json", "yaml"};
  info.token_path = "/var/run/tool.token";
  info.example_config = "/usr/share/doc/tool/examples/license.conf";
  std::string page = man_page(t.root, info);

  size_t files = page.find(".SH FILES\n");
  ASSERT_NE(files, std::string::npos);
  // The search for the next heading starts one past this one so as not to find it again. Were
  // FILES the last section, npos minus `files` would still exceed what is left, and `substr` would
  // stop at the end.
  std::string section = page.substr(files, page.find(".SH", files + 1) - files);
  EXPECT_THAT(section, HasSubstr("\\fIlicense.conf.json\\fR,\n\\fIlicense.conf.yaml\\fR\n"
                                 "are tried before \\fIlicense.conf\\fR itself"));
  size_t first = section.find(
      ".TP\n\\fI\\&./config/license.conf\\fR\nLooked up first, below the current working "
      "directory.\n");
  size_t second = section.find(
      ".TP\n\\fI/etc/tool/license.conf\\fR\nLooked up when no earlier directory holds one.\n");
  // Both must be found before the order is compared: npos is the largest `size_t`, so a missing
  // second entry would pass as the later one.
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_THAT(section, HasSubstr(".TP\n\\fI/var/run/tool.token\\fR\n"));
  EXPECT_THAT(section, HasSubstr("mode 0600"));
  EXPECT_THAT(section, HasSubstr(".TP\n\\fI/usr/share/doc/tool/examples/license.conf\\fR\n"));

  info.example_config.clear();
  EXPECT_THAT(man_page(t.root, info), Not(HasSubstr("sample configuration")));
}

// Runs `command` through the shell and gives what it wrote to standard
// output.
std::string shell_output(const std::string& command) {
  // A failed `popen` gives the same empty string as a silent command, and the exit status is not
  // passed on, so callers judge by the text alone.
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

// The rendered subsection of `path`: from its heading (indented by three
// blanks) to the next heading of any level.
std::string rendered_section(const std::string& text, const std::string& path) {
  std::istringstream lines(text);
  std::string line, section;
  bool inside = false;
  while (std::getline(lines, line)) {
    // `man` puts section headings in the first column and subsection headings after exactly three
    // blanks, while body text is indented further. "   tool grp" is thus a heading and "
    // Group of things" is not; the size check comes before `line[3]` is read.
    bool heading =
        !line.empty() &&
        (line[0] != ' ' || (line.rfind("   ", 0) == 0 && line.size() > 3 && line[3] != ' '));
    if (heading) {
      if (inside) break;
      // The whole line is compared, so `tool grp` does not pick up the section of `tool grp run`.
      inside = line == "   " + path;
    }
    if (inside) section += line + "\n";
  }
  return section;
}

// Visits parents before their children. `cmd` itself is not passed to `f`, so a walk from the root
// leaves the root out.
void for_each_command(cli::Command& cmd, const std::function<void(cli::Command&)>& f) {
  for (auto& c : cmd.children) {
    f(*c);
    for_each_command(*c, f);
  }
}

// The page of the real program as man renders it: no warnings from the
// formatter, and every command with each of its flags in its own section.
TEST(ManPage, RealTreeRendersCleanlyWithEveryCommandAndFlag) {
  if (shell_output("command -v man").empty()) GTEST_SKIP() << "man is not installed";
  DocTree tree;
  ManPageInfo info = tree.man_page_info();
  info.version = "0.1.0";
  info.date = "2025-03-01";
  info.example_config = "/usr/share/doc/permitctl/examples/license.conf";
  TempDir dir;
  const std::string file = dir / "permitctl.1";
  // The stream is a temporary, closed and flushed at the end of this statement, so the file is
  // complete when `man` opens it.
  std::ofstream(file) << man_page(tree.root(), info);

  const std::string man = "MANWIDTH=80 man -l -E UTF-8 ";
  // The order of the redirections matters: standard error goes to the pipe first, then standard
  // output is dropped, so only the formatter's complaints come back.
  EXPECT_EQ(shell_output(man + "--warnings '" + file + "' 2>&1 >/dev/null"), "");
  const std::string text = shell_output(man + "'" + file + "' 2>/dev/null");
  // Stops here when nothing was rendered, instead of failing once for every heading and command
  // below.
  ASSERT_THAT(text, HasSubstr("COMMANDS"));
  for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                              "ENVIRONMENT", "FILES", "SECURITY", "EXAMPLES", "SEE ALSO"}) {
    EXPECT_THAT(text, HasSubstr("\n" + std::string(heading) + "\n")) << heading;
  }
  EXPECT_THAT(text, HasSubstr("ZEL Controller: ADDRESS"));
  EXPECT_THAT(text, HasSubstr("/etc/zel/controller/config/license.conf"));
  EXPECT_THAT(text, HasSubstr("/var/run/zelc.token"));
  // The escapes as a reader must type them, and the name an unsafe export
  // falls back to.
  for (const char* shown :
       {"grpc_proxy, https_proxy, http_proxy", "no_proxy", "TZ", "\\x and two hexadecimal",
        "\\u00 and", "license_KEY.key", "--newPassword"}) {
    EXPECT_THAT(text, HasSubstr(shown)) << shown;
  }

  int leaves = 0;
  for_each_command(tree.root(), [&](cli::Command& cmd) {
    std::string section = rendered_section(text, cmd.path());
    // Inside the lambda a failed ASSERT returns from the lambda only, so the walk goes on with the
    // next command.
    ASSERT_FALSE(section.empty()) << "no section for " << cmd.path();
    if (cmd.children.empty()) ++leaves;
    int required = 0;
    for (const cli::Flag& f : cmd.flags) {
      EXPECT_THAT(section, HasSubstr("--" + std::string(f.name))) << cmd.path();
      required += f.required;
    }
    int shown = 0;
    for (size_t at = section.find("(required)"); at != std::string::npos;
         at = section.find("(required)", at + 1))
      ++shown;
    // Comparing counts also catches a "(required)" printed for a flag that is not required.
    EXPECT_EQ(shown, required) << cmd.path();
  });
  EXPECT_GE(leaves, 20);  // the walk reached the real tree, not an empty one
}

}  // namespace
}  // namespace gendocs
