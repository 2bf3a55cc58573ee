/*
 * Checks the completion tree and the scripts rendered from it as text, without pressing TAB in any
 * shell. Each test that needs commands builds its own copy of the shared test tree, then looks at
 * the prepared nodes or searches the output of completion_script for fragments. Bash, zsh and fish
 * are started only to parse their scripts, while PowerShell quoting is checked by a small scanner
 * written here.
 */
#include "cli/completion.h"

#include <gtest/gtest.h>

#include "cli/completion_test_shell.h"
#include "cli/completion_test_tree.h"
#include "cli/completion_tree.h"
#include "support/temp_dir.h"

namespace cli {
namespace {

using testing::completion_test_tree;

TEST(CompletionTree, SortsChildrenAndAddsTheHelpFlagOnce) {
  auto root = completion_test_tree();
  // The framework may already have given a command its help flag.
  Command& license = *root->children[1];
  // Added before the tree is prepared, so preparation meets a command that already has the flag it
  // would otherwise add.
  testing::add_flag(license, "help", FlagKind::Bool, "help for license");
  license.flags.back().shorthand = 'h';

  CompletionTree tree = completion_tree(*root);
  // Node 0 is read as the root below and is also the fallback of node_named, so an empty tree has
  // to stop the test here.
  ASSERT_FALSE(tree.nodes.empty());
  std::vector<std::string> names;
  for (std::size_t c : tree.nodes[0].children) names.push_back(tree.nodes[c].name);
  EXPECT_EQ(names, (std::vector<std::string>{"completion", "help", "license", "user"}));
  ASSERT_TRUE(tree.help.has_value());
  EXPECT_EQ(tree.nodes[*tree.help].name, "help");

  // Returns the first node with that name. The lambda must return a reference even when nothing
  // matches, so it records a failure and hands back the root.
  auto node_named = [&](std::string_view name) -> const CompletionNode& {
    for (const CompletionNode& n : tree.nodes)
      if (n.name == name) return n;
    ADD_FAILURE() << "no node " << name;
    return tree.nodes[0];
  };
  std::vector<std::string> flags;
  // Each flag is flattened to one string: "=" marks a flag that takes a value and a trailing " -h"
  // its shorthand, so one comparison covers order, kind and shorthand.
  for (const CompletionFlag& f : node_named("list").flags)
    flags.push_back(f.name + (f.takes_value ? "=" : "") +
                    (f.shorthand ? std::string(" -") + f.shorthand : ""));
  EXPECT_EQ(flags, (std::vector<std::string>{"app=", "help -h", "page=", "pageSize="}));
  // Index 1 relies on the sorted order checked just above, app before help.
  EXPECT_EQ(node_named("list").flags[1].description, "help for list");
  // The help flag added by hand is the only one; a second would make this 2.
  EXPECT_EQ(node_named("license").flags.size(), 1u);
  EXPECT_EQ(node_named("login").description, testing::kLoginDescription);
}

// Line breaks and tabs become spaces and the ends are trimmed, so text made only of such
// characters comes out empty.
TEST(CompletionTree, OneLine) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", "plain"},
      {"first\nsecond", "first second"},
      {"  tab\there\r\n", "tab here"},
      {"\n\t", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(one_line(c.in), c.want) << c.in;
}

// What loads each script into its shell.
TEST(CompletionScript, RegistersForTheProgram) {
  auto root = completion_test_tree();
  struct Case {
    std::string shell, fragment;
  } cases[] = {
      {"bash", "\ncomplete -F _permitctl 'permitctl'\n"},
      {"zsh", "#compdef permitctl\n"},
      {"zsh", "    compdef _permitctl 'permitctl'\n"},
      {"fish", "\ncomplete -c 'permitctl' -f\n"},
      {"fish", " -l 'pageSize' -r -d 'Page size'\n"},
      {"powershell",
       "Register-ArgumentCompleter -Native -CommandName 'permitctl' -ScriptBlock {\n"},
      {"powershell",
       "[System.Management.Automation.CompletionResult]::new($c.Name, $c.Name, $type, $tip)"},
  };
  for (const Case& c : cases) {
    std::string script = completion_script(*root, c.shell, true);
    EXPECT_NE(script.find(c.fragment), std::string::npos) << c.shell << " lacks " << c.fragment;
  }
  // Searching backwards from position 0 can match only at the very start. The zsh completion
  // system reads the #compdef tag from the first line of an autoloaded file.
  EXPECT_EQ(completion_script(*root, "zsh", true).rfind("#compdef permitctl\n", 0), 0u);
  // A shell without a renderer gives an empty script.
  EXPECT_EQ(completion_script(*root, "tcsh", true), "");
}

TEST(CompletionScript, DescriptionsOnlyWhenAsked) {
  auto root = completion_test_tree();
  for (std::string shell : {"bash", "zsh", "fish", "powershell"}) {
    std::string with = completion_script(*root, shell, true);
    std::string without = completion_script(*root, shell, false);
    for (std::string text :
         {"List licenses", "Page number", "help for list", "disable completion descriptions"}) {
      // Finding each text here first shows that its absence from the other script means something.
      EXPECT_NE(with.find(text), std::string::npos) << shell << " lacks " << text;
      EXPECT_EQ(without.find(text), std::string::npos) << shell << " still has " << text;
    }
    // The names are there either way.
    for (std::string name : {"license", "list", "pageSize", "no-descriptions"})
      EXPECT_NE(without.find(name), std::string::npos) << shell << " lacks " << name;
  }
}

// Texts with quotes, dollars, backquotes, backslashes and newlines must not
// break the scripts; the real-shell tests show that they also come out as
// written.
TEST(CompletionScript, ParsesInItsShell) {
  auto root = completion_test_tree();
  ::TempDir dir{"completion"};
  ASSERT_FALSE(dir.path().empty());
  // Shells that are not installed are collected rather than skipped at once, so the remaining ones
  // are still checked before the test reports a skip.
  std::string missing;
  for (std::string shell : {"bash", "zsh", "fish"}) {
    if (!testing::have_program(shell)) {
      missing += " " + shell;
      continue;
    }
    for (bool descriptions : {true, false}) {
      auto file = dir.write(shell + (descriptions ? ".desc" : ".plain"),
                            completion_script(*root, shell, descriptions));
      // With -n the shell reads the script without executing it. Standard error is merged into the
      // output, so a warning fails the test even when the exit status is 0.
      testing::Ran ran = testing::run(shell + " -n " + testing::sh_quote(file));
      EXPECT_EQ(ran.status, 0) << shell << " descriptions=" << descriptions << ":\n" << ran.out;
      EXPECT_EQ(ran.out, "") << shell;
    }
  }
  if (!missing.empty()) GTEST_SKIP() << "not installed:" << missing;
}

// PowerShell is not at hand, so its quoting is checked here: a quote is
// doubled, and so is a typographic one, which PowerShell also ends a
// string with.
TEST(CompletionScript, PowerShellQuoting) {
  auto root = completion_test_tree();
  std::string script = completion_script(*root, "powershell", true);
  // Dollar, backquote, double quote and backslash stay as they are, because a single-quoted
  // PowerShell string takes them literally.
  EXPECT_NE(
      script.find(
          "Name = 'login'; Description = 'Log in: as \"$USER\" with `id` and C:\\path ''quoted'' "
          "it\u2019\u2019s now' }"),
      std::string::npos)
      << script;
  EXPECT_NE(script.find("Name = '--app'; Description = 'Application kind ($APP or `tarvo`)' }"),
            std::string::npos);
  // The three lookups below cover a flag that takes a value, a flag with listed values, whose own
  // quote is doubled, and a boolean flag, which must not be marked as taking one.
  EXPECT_NE(script.find(" --page'] = $true\n"), std::string::npos);
  EXPECT_NE(script.find(" --app'] = @('tarvo', 'morvane', 'it''s $HOME')\n"), std::string::npos);
  EXPECT_EQ(script.find(" --help'] = $true"), std::string::npos);

  // Outside the comments, every line closes the strings it opens.
  std::size_t start = 0;
  while (start < script.size()) {
    std::size_t end = script.find('\n', start);
    // The last line may lack a newline.
    if (end == std::string::npos) end = script.size();
    std::string_view line(script.data() + start, end - start);
    // Moved on before the comment check, whose continue would otherwise repeat the same line
    // forever.
    start = end + 1;
    if (line.find_first_not_of(' ') != std::string::npos &&
        line[line.find_first_not_of(' ')] == '#')
      continue;
    bool open = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      bool quote = line[i] == '\'';
      std::size_t width = 1;
      // In UTF-8 the typographic single quotes U+2018 to U+201B are the bytes E2 80 followed by 98
      // to 9B, hence a width of three.
      if (!quote && line.substr(i, 2) == "\xE2\x80" && i + 2 < line.size() &&
          line[i + 2] >= '\x98' && line[i + 2] <= '\x9B') {
        quote = true;
        width = 3;
      }
      if (!quote) continue;
      // Only a quote met inside a string can be half of a pair; without the test of open, the
      // empty string '' would count as a doubled quote instead of opening and closing.
      if (open && line.substr(i + width, width) == line.substr(i, width)) {
        // The loop adds one more, so a plain pair advances by 2 bytes and a typographic pair by 6.
        i += 2 * width - 1;  // a doubled quote inside the string
        continue;
      }
      open = !open;
      // Skips the remaining bytes of a typographic quote; for a plain one this adds 0.
      i += width - 1;
    }
    EXPECT_FALSE(open) << line;
  }
}

}  // namespace
}  // namespace cli
