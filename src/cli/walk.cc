#include "cli/walk.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cli/edit_distance.h"
#include "util/ascii.h"
#include "util/quote.h"

namespace cli {
namespace {

constexpr size_t kMaxSuggestionDistance = 2;

Command* find_child(Command& cmd, std::string_view name) {
  for (auto& c : cmd.children) {
    if (c->name == name) return c.get();
  }
  return nullptr;
}

// The flag named `name` (or with the shorthand `letter`) on `cmd` or, failing
// that, on the first command below it that has one.
const Flag* find_in_subtree(const Command& cmd, std::string_view name, char letter) {
  for (const Flag& f : cmd.flags) {
    if (name.empty() ? (f.shorthand != 0 && f.shorthand == letter) : f.name == name) return &f;
  }
  for (const auto& child : cmd.children) {
    if (const Flag* f = find_in_subtree(*child, name, letter)) return f;
  }
  return nullptr;
}

// Whether the flag that `arg` names takes its value from the next argument.
// A flag may stand before the words of the command it belongs to, so the
// commands further down the path are asked too. A flag nobody knows takes
// nothing; the flag parser of the command finally reached reports it.
bool takes_next_argument(const Command& cmd, std::string_view arg) {
  // The framework's help flag, on every command, whether added yet or not.
  if (arg == "-h" || arg == "--help") return false;
  const Flag* flag = nullptr;
  if (arg.size() > 2 && arg[1] == '-') {
    if (arg.find('=') != std::string_view::npos) return false;
    flag = find_in_subtree(cmd, arg.substr(2), 0);
  } else if (arg.size() == 2) {
    flag = find_in_subtree(cmd, "", arg[1]);
  }
  return flag != nullptr && flag->kind != FlagKind::Bool;
}

// The root's sub-commands, other than `help`, whose names are a couple of
// typing slips away from `word` or begin with it, case aside.
std::string suggestions(const Command& root, std::string_view word) {
  const std::string typed = ascii::to_lower(word);
  std::vector<std::string_view> names;
  for (const auto& c : root.children) {
    if (c->name == "help") continue;
    const std::string name = ascii::to_lower(c->name);
    if (edit_distance(typed, name) <= kMaxSuggestionDistance || name.starts_with(typed)) {
      names.push_back(c->name);
    }
  }
  if (names.empty()) return "";
  std::sort(names.begin(), names.end());
  std::string out = "\n\nDid you mean this?\n";
  for (std::string_view n : names) {
    out += '\t';
    out += n;
    out += '\n';
  }
  return out;
}

}  // namespace

Result<Walked> walk(Command& root, const Args& args) {
  Walked w;
  w.cmd = &root;
  std::vector<bool> is_word(args.size(), false);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (arg.size() >= 2 && arg[0] == '-') {
      if (takes_next_argument(*w.cmd, arg)) ++i;
      continue;
    }
    Command* child = find_child(*w.cmd, arg);
    if (child == nullptr) {
      if (w.cmd != &root) break;
      return make_error("unknown command " + quote(arg) + " for " + quote(root.path()) +
                        suggestions(root, arg));
    }
    w.cmd = child;
    is_word[i] = true;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    if (!is_word[i]) w.rest.push_back(args[i]);
  }
  return w;
}

}  // namespace cli
