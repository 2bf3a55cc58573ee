#pragma once
// The command tree: nested commands with texts, local flags, an optional
// action and one pre-run hook on the root. Knows nothing of what the
// program's commands do.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/io.h"
#include "util/result.h"

namespace cli {

enum class FlagKind { String, Int32, Uint64, Bool };

// Names and texts are owned, so a text made at run time is as safe to assign
// as a literal.
struct Flag {
  std::string name;
  char shorthand = 0;  // only the framework's -h has one
  FlagKind kind = FlagKind::String;
  std::string usage;
  bool required = false;
  // Where a parsed value goes. The value held there when the flag is
  // defined is its default.
  std::variant<std::string*, std::int32_t*, std::uint64_t*, bool*> target;
  std::string default_text;         // the default, rendered when the flag is defined
  std::vector<std::string> values;  // the values its usage lists, for completion; not enforced
  bool changed = false;             // given on the command line
};

struct Command;
using Args = std::vector<std::string>;
// An action or the pre-run hook: the command reached and its positional
// arguments.
using Action = std::function<Status(Command&, const Args&)>;

struct Command {
  std::string name;
  std::string short_text;
  std::string long_text;
  std::string example;
  Action action;   // empty: a group, which shows its help when invoked
  Action pre_run;  // the nearest one on the path to the root runs
  std::vector<Flag> flags;
  std::vector<std::unique_ptr<Command>> children;  // in registration order
  Command* parent = nullptr;
  std::string usage_args;       // shown after the path in the usage line, e.g. " [command]"
  bool help_requested = false;  // where the framework's -h/--help flag lands

  // Adds a child and gives it back.
  Command& add(std::string name, std::string short_text);
  std::string path() const;  // "permitctl license list"
  bool runnable() const { return static_cast<bool>(action); }
  Flag* find_flag(std::string_view name);
  const Flag* find_flag(std::string_view name) const;
};

// Flag definitions. The current value of `*target` is the default.
Flag& string_flag(Command& cmd, std::string name, std::string* target, std::string usage);
Flag& int32_flag(Command& cmd, std::string name, std::int32_t* target, std::string usage);
Flag& uint64_flag(Command& cmd, std::string name, std::uint64_t* target, std::string usage);
Flag& bool_flag(Command& cmd, std::string name, bool* target, std::string usage);

// Gives `cmd` the framework's -h/--help flag ("help for <name>") unless it
// has one, and gives the flag back.
Flag& help_flag(Command& cmd);
// The flag help_flag would give `cmd`, made without touching the tree.
Flag help_flag_of(const Command& cmd);

// Runs one invocation from `root` with the process's arguments less the
// program name: walk, flags, help, pre-run hook, required flags, action.
// The framework's own commands are added once, by add_builtin_commands,
// when the tree is built.
// Writes help and error reports to `out` and `err`; gives back the error of
// the command that ran, for the entry to report.
Status execute(Command& root, const Args& args, Output& out, Output& err);

// Rendered texts, for the `help` command, tests and generated documents.
std::string help_text(const Command& cmd);
std::string usage_text(const Command& cmd);

}  // namespace cli
