/*
 * Runs whole command lines through execute on a hand-built tree and checks the status, the text on
 * both streams and which hooks and actions ran. The tree's hook and actions append to a shared
 * call list and return statuses a test can set beforehand, so order and failures can be observed
 * without real commands. Many expected texts come from help_text and usage_text, with a few
 * written out in full to pin the layout itself. A test usually builds a new tree for each command
 * line, since the call list and flag targets outlive a run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/builtin_commands.h"
#include "cli/command.h"
#include "cli/completion.h"
#include "cli/execute_test_cases.h"

namespace cli {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A small tree shaped like the program's: a root with a pre-run hook and
// groups of commands whose actions record what they were given.
struct Tree {
  Command root;
  std::vector<std::string> calls;  // "hook <cmd>" and "<cmd>", in order
  // Written only by the recorded actions, so it stays as it was when a run stops before its
  // action.
  Args seen_args;
  // A default Status is success; a test sets an error here before the run to make the hook fail.
  Status hook_result;
  Status action_result;
  std::string key, status, app, id, type;
  // The value at registration is the flag's default: the usage shows `(default 1)` and a later run
  // returns to it.
  std::int32_t page = 1;
  bool verbose = false;

  // The hook and the actions capture `this`, so a Tree has to stay where it was built; a copy's
  // commands would still write to the first one.
  Tree() {
    root.name = "permitctl";
    root.short_text = "License Service CLI";
    root.long_text = "Command permitctl is used to check and operate License service.";
    root.pre_run = [this](Command& cmd, const Args&) {
      calls.push_back("hook " + std::string(cmd.name));
      return hook_result;
    };
    Command& license = root.add("license", "License management commands");
    Command& del = license.add("delete", "Delete a license");
    string_flag(del, "key", &key, "License key").required = true;
    del.action = record();
    Command& list = license.add("list", "List licenses");
    int32_flag(list, "page", &page, "Page number");
    string_flag(list, "status", &status, "Status filter");
    bool_flag(list, "verbose", &verbose, "Verbose output");
    list.action = record();
    Command& create = license.add("create", "Create a license");
    // Registered as type, app, ID, so the expected message `"ID", "app", "type"` proves that the
    // names are sorted, with capitals first.
    string_flag(create, "type", &type, "License type").required = true;
    string_flag(create, "app", &app, "Application name").required = true;
    string_flag(create, "ID", &id, "Device ID").required = true;
    create.action = record();
    Command& user = root.add("user", "User management commands");
    user.add("info", "Get current user info").action = record();
    // A command with both an action and a sub-command, so that a flag's
    // value can stand where a command word could.
    Command& config = root.add("config", "Configuration commands");
    string_flag(config, "app", &app, "Application name");
    config.action = record();
    config.add("default", "Default configuration").action = record();
    add_builtin_commands(root, out, err);
  }

  // The result is read when the action runs, not when it is made, so action_result can be set
  // after the tree is built.
  Action record() {
    return [this](Command& cmd, const Args& args) {
      calls.emplace_back(cmd.name);
      seen_args = args;
      return action_result;
    };
  }

  // Follows the names down from the root. A name that matches no child is skipped without an
  // error, so a misspelt path yields the last command found. The inner loop keeps going over the
  // old command's children after `c` changes, because its range is bound once at the start.
  Command& at(std::initializer_list<const char*> path) {
    Command* c = &root;
    for (const char* name : path) {
      for (auto& child : c->children) {
        if (child->name == name) c = child.get();
      }
    }
    return *c;
  }

  struct Outcome {
    Status status;
    std::string out, err;
  };
  // The streams of every run, where the framework's own commands write.
  StringOutput out, err;
  // The streams are cleared because the builtins hold on to them for the life of the tree. `calls`
  // is not, so it grows over several runs on one tree.
  Outcome run(const Args& args) {
    out.data.clear();
    err.data.clear();
    Status s = execute(root, args, out, err);
    return {s, out.data, err.data};
  }
};

// The text execute writes for a failure after the walk; the last newline leaves a blank line below
// the usage.
std::string report(const std::string& message, Command& cmd) {
  return "Error: " + message + "\n" + usage_text(cmd) + "\n";
}

// The program's root help itself is checked end to end; here, which words
// bring it.
TEST(Execute, NoArgumentsOrDashHShowTheRootHelp) {
  for (const auto& c : test_cases::root_help_cases()) {
    Tree t;
    // Taken before the run, so the help must read the same whether or not the command has been
    // run.
    const std::string want = help_text(t.root);
    auto r = t.run(c.args);
    ASSERT_TRUE(r.status.ok()) << r.status.message();
    EXPECT_EQ(want, r.out) << ::testing::PrintToString(c.args);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(c.calls, t.calls) << ::testing::PrintToString(c.args);
  }
}

TEST(Execute, GroupsShowTheirHelpWhateverWordsFollow) {
  for (const Args& args : test_cases::group_help_cases()) {
    Tree t;
    auto r = t.run(args);
    ASSERT_TRUE(r.status.ok());
    EXPECT_EQ(help_text(t.at({"license"})), r.out);
    EXPECT_EQ("", r.err);
    EXPECT_THAT(t.calls, IsEmpty());
  }
}

TEST(Execute, RunOrder) {
  for (const auto& c : test_cases::run_order_cases()) {
    Tree t;
    auto r = t.run(c.args);
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(c.calls, t.calls) << label;
    // An empty error in the case means the run should succeed.
    if (c.error.empty()) {
      EXPECT_TRUE(r.status.ok()) << label << ": " << r.status.message();
      EXPECT_EQ("", r.err) << label;
    } else {
      ASSERT_FALSE(r.status.ok()) << label;
      EXPECT_EQ(c.error, r.status.message());
      // Each failing case starts with its two command words, such as `license delete`, so the
      // first two arguments are the path of the command whose usage is expected.
      EXPECT_EQ(report(c.error, t.at({c.args[0].c_str(), c.args[1].c_str()})), r.err) << label;
    }
  }
}

TEST(Execute, ReportsFailuresWithTheUsageOfTheCommandReached) {
  {
    Tree t;
    auto r = t.run({"license", "list", "--bogus"});
    EXPECT_EQ(report("unknown flag: --bogus", t.at({"license", "list"})), r.err);
    EXPECT_EQ("", r.out);
  }
  {
    Tree t;
    // The key is given here, so only the hook's failure can keep the action from running.
    t.hook_result = make_error("failed to check guide status: unavailable");
    auto r = t.run({"license", "delete", "--key=k"});
    EXPECT_EQ("failed to check guide status: unavailable", r.status.message());
    EXPECT_EQ(report(r.status.message(), t.at({"license", "delete"})), r.err);
    EXPECT_THAT(t.calls, ElementsAre("hook delete"));
  }
  {
    Tree t;
    auto r = t.run({"license", "create"});
    EXPECT_EQ(report(r.status.message(), t.at({"license", "create"})), r.err);
  }
  {
    Tree t;
    t.action_result = make_error("failed to list licenses: boom");
    auto r = t.run({"license", "list"});
    EXPECT_EQ("failed to list licenses: boom", r.status.message());
    EXPECT_EQ(report(r.status.message(), t.at({"license", "list"})), r.err);
    // Spelt out because the check above builds its expectation with the same usage_text as execute
    // and would miss a change in the layout.
    EXPECT_EQ(
        "Error: failed to list licenses: boom\n"
        "Usage:\n"
        "  permitctl license list [flags]\n"
        "\n"
        "Flags:\n"
        "  -h, --help            help for list\n"
        "      --page int32      Page number (default 1)\n"
        "      --status string   Status filter\n"
        "      --verbose         Verbose output\n"
        "\n",
        r.err);
  }
}

TEST(Execute, WalkAndPositionalArguments) {
  for (const auto& c : test_cases::walk_cases()) {
    Tree t;
    auto r = t.run(c.args);
    const std::string label = ::testing::PrintToString(c.args);
    ASSERT_TRUE(r.status.ok()) << label << ": " << r.status.message();
    // Calling back() on an empty vector is undefined, so the test has to stop here if nothing ran.
    ASSERT_FALSE(t.calls.empty()) << label;
    // The last entry is the action; the hook's entry comes before it.
    EXPECT_EQ(c.ran, t.calls.back()) << label;
    EXPECT_EQ(c.positional, t.seen_args) << label;
  }
}

TEST(Execute, FlagsAreThoseOfTheCommandReached) {
  // With "=" the value cannot be mistaken for a word, so the walk goes on
  // to `default`, which has no --app of its own.
  Tree t;
  auto r = t.run({"config", "--app=x", "default"});
  EXPECT_EQ("unknown flag: --app", r.status.message());
  EXPECT_EQ(report("unknown flag: --app", t.at({"config", "default"})), r.err);
  EXPECT_THAT(t.calls, IsEmpty());
}

TEST(Execute, FlagValuesReachTheTargets) {
  Tree t;
  // Without `=` the word `default` is the value of --app, so `config` itself runs although it has
  // a sub-command of that name.
  ASSERT_TRUE(t.run({"config", "--app", "default"}).status.ok());
  EXPECT_EQ("default", t.app);
  ASSERT_TRUE(t.run({"license", "list", "--page=0x10", "--verbose", "--status="}).status.ok());
  // The value was given as 0x10, so this also shows that a hexadecimal prefix is accepted.
  EXPECT_EQ(16, t.page);
  EXPECT_TRUE(t.verbose);
  // A second run on the same tree starts from the defaults again.
  ASSERT_TRUE(t.run({"license", "list"}).status.ok());
  EXPECT_EQ(1, t.page);
  EXPECT_FALSE(t.verbose);
  // The earlier `--status=` left the text empty, the same as the default, so only `changed` can
  // show that the reset took place.
  EXPECT_FALSE(t.at({"license", "list"}).find_flag("status")->changed);
}

TEST(Execute, UnknownCommandAtTheRoot) {
  for (const auto& c : test_cases::unknown_command_cases()) {
    Tree t;
    auto r = t.run(test_cases::unknown_command_args(c.word));
    std::string want = "unknown command \"" + std::string(c.word) + "\" for \"permitctl\"";
    // The suggestions end in a newline, so the message does too, and the report then has a blank
    // line before its `Run` hint. For `xyz`, with none, the hint follows directly.
    if (!c.suggestions.empty()) want += "\n\nDid you mean this?\n" + c.suggestions;
    ASSERT_FALSE(r.status.ok()) << c.word;
    EXPECT_EQ(want, r.status.message());
    EXPECT_EQ("Error: " + want + "\nRun 'permitctl --help' for usage.\n", r.err);
    EXPECT_EQ("", r.out);
    EXPECT_THAT(t.calls, IsEmpty());
  }
}

TEST(Execute, HelpCommand) {
  {
    Tree t;
    auto r = t.run({"help", "license", "list"});
    ASSERT_TRUE(r.status.ok());
    EXPECT_EQ(help_text(t.at({"license", "list"})), r.out);
    EXPECT_EQ("", r.err);
    EXPECT_THAT(t.calls, ElementsAre("hook help")) << "only the hook runs, never the action";
  }
  {
    Tree t;
    // The topic walk stops at the first word that matches nothing and shows the help of the
    // command reached, here `license`.
    auto r = t.run({"help", "license", "nope", "x"});
    EXPECT_EQ(help_text(t.at({"license"})), r.out);
  }
  {
    Tree t;
    auto r = t.run({"help", "nope", "x"});
    // An unknown topic is still a success: the message goes to the error stream, without the
    // `Error:` prefix.
    ASSERT_TRUE(r.status.ok());
    EXPECT_EQ("", r.out);
    EXPECT_EQ("Unknown help topic [`nope` `x`]\n" + usage_text(t.root), r.err);
  }
  {
    Tree t;
    auto r = t.run({"help", "help"});
    EXPECT_EQ(
        "Help provides help for any command in the application.\n"
        "Simply type permitctl help [path to command] for full details.\n"
        "\n"
        "Usage:\n"
        "  permitctl help [command] [flags]\n"
        "\n"
        "Flags:\n"
        "  -h, --help   help for help\n",
        r.out);
  }
}

TEST(Execute, CompletionCommandsPrintTheScript) {
  Tree t;
  for (const char* shell : test_cases::completion_shells()) {
    auto r = t.run(test_cases::completion_args(shell, true));
    ASSERT_TRUE(r.status.ok()) << shell;
    // Compared with a direct call, so this checks that the command passes on the right shell and
    // setting, not what the script says.
    EXPECT_EQ(completion_script(t.root, shell, true), r.out) << shell;
    EXPECT_EQ("Generate the autocompletion script for " + std::string(shell),
              t.at({"completion", shell}).short_text);

    r = t.run(test_cases::completion_args(shell, false));
    EXPECT_EQ(completion_script(t.root, shell, false), r.out) << shell;
  }
  // Without a shell word `completion` is only a group, so it prints its help.
  auto r = t.run({"completion"});
  EXPECT_EQ(help_text(t.at({"completion"})), r.out);
}

TEST(Execute, BuiltinsAreAddedOnceAndWriteToTheCurrentStreams) {
  Tree t;
  (void)t.run({});
  auto second = t.run({"help", "user"});
  EXPECT_EQ(help_text(t.at({"user"})), second.out);
  size_t helps = 0, completions = 0;
  for (const auto& c : t.root.children) {
    // Each comparison adds 0 or 1, so a second copy of a builtin would make the count 2.
    helps += c->name == "help";
    completions += c->name == "completion";
  }
  EXPECT_EQ(1u, helps);
  EXPECT_EQ(1u, completions);
  size_t no_descriptions = 0;
  // The flag is looked for on a command this test has not run, so the count shows what was
  // registered when the tree was built.
  for (const Flag& f : t.at({"completion", "bash"}).flags)
    no_descriptions += f.name == "no-descriptions";
  EXPECT_EQ(1u, no_descriptions);
}

}  // namespace
}  // namespace cli
