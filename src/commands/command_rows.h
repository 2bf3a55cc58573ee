#pragma once
// The rows of the program's command table (command_table.cc) and the rule
// they keep, checked when the program is compiled.

#include <span>
#include <string_view>

#include "app/command_context.h"
#include "cli/command.h"

namespace command_rows {

using AddCommand = void (*)(cli::Command& parent, CommandContext& ctx);

// One row a command. A leaf names its adder, which gives it its name, texts
// and flags; a group, which only holds commands, is its name and texts.
// Rows are added in order, so a parent comes before its children, and
// registration order is the order of the completion scripts.
struct Registration {
  std::string_view parent;  // the words from the root down: "" or "user create"
  AddCommand add = nullptr;
  std::string_view group = {};
  std::string_view short_text = {};
  std::string_view long_text = {};
};

constexpr Registration leaf(std::string_view parent, AddCommand add) { return {parent, add}; }

constexpr Registration group(std::string_view parent, std::string_view name,
                             std::string_view short_text, std::string_view long_text = {}) {
  return {parent, nullptr, name, short_text, long_text};
}

// Whether `path` ("user create") is the path of the command that group row
// `g` adds.
constexpr bool adds_path(const Registration& g, std::string_view path) {
  if (g.group.empty()) return false;  // a leaf adds no group
  if (g.parent.empty()) return path == g.group;
  return path.size() == g.parent.size() + 1 + g.group.size() && path.starts_with(g.parent) &&
         path[g.parent.size()] == ' ' && path.ends_with(g.group);
}

// Whether the parent of every row is the root or a group an earlier row
// added.
constexpr bool parents_come_first(std::span<const Registration> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].parent.empty()) continue;
    bool found = false;
    for (std::size_t j = 0; j < i && !found; ++j) found = adds_path(rows[j], rows[i].parent);
    if (!found) return false;
  }
  return true;
}

}  // namespace command_rows
