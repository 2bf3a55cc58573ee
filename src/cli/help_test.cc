/*
 * Compares whole rendered help texts with literals, so every blank and newline counts. Each test
 * builds a small command tree under a root, gives commands an action when they should show as
 * runnable, registers flags on local variables, and renders through help_text or usage_text.
 * Between them the tests cover leaf commands, groups and a command that is both, and the last one
 * checks that rendering does not alter the tree.
 */
#include <gtest/gtest.h>

#include "cli/command.h"

namespace cli {
namespace {

TEST(HelpText, LeafWithExampleAndDefaults) {
  Command root;
  root.name = "permitctl";
  // add returns the new child, so the chain ends with list referring to the leaf two levels down,
  // and its usage line shows the full path.
  Command& list = root.add("license", "License management commands").add("list", "List licenses");
  list.example = "  permitctl license list --page 2";
  list.action = [](Command&, const Args&) { return Status(); };
  std::string app, status = "active";
  std::int32_t page = 1;
  // Nonzero on purpose for the expected text: 1 earns a "(default 1)" note, while the empty app
  // and the false quiet get none.
  std::uint64_t size = 1;
  bool verbose = true, quiet = false;
  string_flag(list, "status", &status, "Status filter");
  string_flag(list, "app", &app, "Application name");
  int32_flag(list, "page", &page, "Page number");
  uint64_flag(list, "pageSize", &size, "Page size");
  bool_flag(list, "verbose", &verbose, "Verbose output");
  bool_flag(list, "quiet", &quiet, "Quiet output");

  EXPECT_EQ(
      "List licenses\n"
      "\n"
      "Usage:\n"
      "  permitctl license list [flags]\n"
      "\n"
      "Examples:\n"
      "  permitctl license list --page 2\n"
      "\n"
      "Flags:\n"
      "      --app string      Application name\n"
      "  -h, --help            help for list\n"
      "      --page int32      Page number (default 1)\n"
      "      --pageSize uint   Page size (default 1)\n"
      "      --quiet           Quiet output\n"
      "      --status string   Status filter (default \"active\")\n"
      "      --verbose         Verbose output (default true)\n",
      help_text(list));
}

// The left part of --key is 18 characters wide, so usage texts start at column 21 and the 12
// characters of "  -h, --help" are followed by 9 blanks.
TEST(HelpText, FlagColumnFollowsTheWidestFlag) {
  Command root;
  root.name = "permitctl";
  Command& del = root.add("delete", "Delete a license");
  // The trailing blanks and newlines are trimmed by help_text, which then adds its own single
  // blank line.
  del.long_text = "Delete a license by its key.  \n\n";
  del.action = [](Command&, const Args&) { return Status(); };
  std::string key;
  string_flag(del, "key", &key, "License key");

  const std::string usage =
      "Usage:\n"
      "  permitctl delete [flags]\n"
      "\n"
      "Flags:\n"
      "  -h, --help         help for delete\n"
      "      --key string   License key\n";
  EXPECT_EQ(usage, usage_text(del));
  EXPECT_EQ("Delete a license by its key.\n\n" + usage, help_text(del));
}

// The root has no action, so only the "[command]" usage line appears. Children are added out of
// order to show the sorting, and the minimum name width of 11 applies as both names are shorter.
TEST(HelpText, GroupListsSubCommandsSortedAndPadded) {
  Command root;
  root.name = "permitctl";
  root.short_text = "Short text";
  root.long_text = "Long text, shown in preference.";
  root.add("user", "User management commands");
  root.add("license", "License management commands");

  EXPECT_EQ(
      "Long text, shown in preference.\n"
      "\n"
      "Usage:\n"
      "  permitctl [command]\n"
      "\n"
      "Available Commands:\n"
      "  license     License management commands\n"
      "  user        User management commands\n"
      "\n"
      "Flags:\n"
      "  -h, --help   help for permitctl\n"
      "\n"
      "Use \"permitctl [command] --help\" for more information about a command.\n",
      help_text(root));
}

// "default-settings" has 16 letters, more than the minimum of 11, so it sets the column and "a" is
// followed by 15 padding blanks and the separator.
TEST(HelpText, RunnableCommandWithSubCommandsAndALongSiblingName) {
  Command root;
  root.name = "permitctl";
  Command& cfg = root.add("config", "Configuration commands");
  cfg.action = [](Command&, const Args&) { return Status(); };
  cfg.add("default-settings", "Default settings");
  cfg.add("a", "First");

  EXPECT_EQ(
      "Configuration commands\n"
      "\n"
      "Usage:\n"
      "  permitctl config [flags]\n"
      "  permitctl config [command]\n"
      "\n"
      "Available Commands:\n"
      "  a                First\n"
      "  default-settings Default settings\n"
      "\n"
      "Flags:\n"
      "  -h, --help   help for config\n"
      "\n"
      "Use \"permitctl config [command] --help\" for more information about a command.\n",
      help_text(cfg));
}

}  // namespace
}  // namespace cli

namespace cli {
namespace {

// Help is rendered from a tree that may be shown again or run afterwards:
// rendering leaves it as it was, texts made at run time included.
TEST(HelpText, RenderingLeavesTheTreeAsItWas) {
  Command root;
  root.name = "permitctl";
  Command& del = root.add("delete", "Delete a license");
  del.action = [](Command&, const Args&) { return Status(); };
  const std::string name = "delete";
  // Made at run time and assigned without any care for its lifetime.
  del.example = "permitctl license " + name + " --key xxx";
  std::string key;
  string_flag(del, "key", &key, "License key");

  // The example is printed exactly as assigned. It has no indent here because usage_text adds
  // none, unlike the other test, whose example carries its own two blanks.
  const std::string want =
      "Delete a license\n"
      "\n"
      "Usage:\n"
      "  permitctl delete [flags]\n"
      "\n"
      "Examples:\n"
      "permitctl license delete --key xxx\n"
      "\n"
      "Flags:\n"
      "  -h, --help         help for delete\n"
      "      --key string   License key\n";
  // A second round would expose a help flag left behind by the first: flags would then hold two
  // entries instead of one.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(want, help_text(del));
    ASSERT_EQ(del.flags.size(), 1u);
    EXPECT_EQ(del.flags[0].name, "key");
    EXPECT_EQ(root.find_flag("help"), nullptr);
  }
  // The text is discarded; the call is made only to see that the root gains no flag from being
  // rendered.
  usage_text(root);
  EXPECT_TRUE(root.flags.empty());
}

}  // namespace
}  // namespace cli
