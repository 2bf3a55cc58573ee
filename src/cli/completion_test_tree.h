#pragma once
// The small command tree the completion tests render, built by hand: the
// framework's `help` and `completion` are added as the framework would add
// them, and one short text and one flag usage hold characters that every
// shell treats specially.

#include <memory>
#include <string>

#include "cli/command.h"

namespace cli::testing {

// A quote, double quotes, dollar, backquote, backslash, a typographic quote
// (a quote to PowerShell), a colon (a separator to zsh) and a newline.
inline const std::string kLoginShort =
    "Log in: as \"$USER\" with `id` and C:\\path 'quoted' it\u2019s\nnow";
// The same as one line, as descriptions show it.
inline const std::string kLoginDescription =
    "Log in: as \"$USER\" with `id` and C:\\path 'quoted' it\u2019s now";
inline const std::string kAppUsage = "Application kind ($APP or `tarvo`)";
// The values of --app: the last one holds a quote, a dollar and a blank.
inline const std::string kOddApp = "it's $HOME";

inline Command& add_child(Command& parent, std::string name, std::string short_text) {
  auto child = std::make_unique<Command>();
  child->name = std::move(name);
  child->short_text = std::move(short_text);
  child->parent = &parent;
  parent.children.push_back(std::move(child));
  return *parent.children.back();
}

inline void add_flag(Command& cmd, std::string name, FlagKind kind, std::string usage) {
  Flag f;
  f.name = std::move(name);
  f.kind = kind;
  f.usage = std::move(usage);
  cmd.flags.push_back(std::move(f));
}

inline std::unique_ptr<Command> completion_test_tree() {
  auto root = std::make_unique<Command>();
  root->name = "permitctl";
  root->short_text = "License Service CLI";
  Command& user = add_child(*root, "user", "User management commands");
  add_child(user, "login", kLoginShort);
  add_child(user, "logout", "Logout current user");
  Command& license = add_child(*root, "license", "License management commands");
  Command& list = add_child(license, "list", "List licenses");
  add_flag(list, "page", FlagKind::Uint64, "Page number");
  add_flag(list, "pageSize", FlagKind::Uint64, "Page size");
  add_flag(list, "app", FlagKind::String, kAppUsage);
  list.flags.back().values = {"tarvo", "morvane", kOddApp};
  add_child(*root, "help", "Help about any command");
  Command& completion =
      add_child(*root, "completion", "Generate the autocompletion script for the specified shell");
  for (std::string shell : {"bash", "zsh", "fish", "powershell"}) {
    Command& cmd = add_child(completion, shell, "Generate the autocompletion script for " + shell);
    add_flag(cmd, "no-descriptions", FlagKind::Bool, "disable completion descriptions");
  }
  return root;
}

}  // namespace cli::testing
