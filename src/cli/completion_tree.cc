/*
 * Flattens a Command tree into a numbered list of nodes from which the shell scripts are rendered.
 * completion_tree starts add_node at the root; it appends a node, then recurses into the
 * sub-commands in name order, so a node's number is its place in a depth-first walk. Descriptions
 * pass through one_line on the way, while command names are copied as they are.
 */
#include "cli/completion_tree.h"

#include <algorithm>

namespace cli {
namespace {

std::string identifier_for(std::string_view name) {
  std::string id;
  for (char c : name) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    // One underscore per byte, not per character: `my-app` gives `my_app`, and a two-byte UTF-8
    // letter gives two underscores.
    id += ok ? c : '_';
  }
  return id.empty() ? "_" : id;
}

std::vector<CompletionFlag> flags_of(const Command& cmd) {
  std::vector<CompletionFlag> flags;
  bool has_help = false;
  for (const Flag& f : cmd.flags) {
    has_help = has_help || f.name == "help";
    CompletionFlag flag{
        std::string(f.name), f.shorthand, f.kind != FlagKind::Bool, one_line(f.usage), {}};
    for (const std::string& v : f.values) flag.values.push_back(one_line(v));
    flags.push_back(std::move(flag));
  }
  // The framework gives every command -h/--help when it runs, which may be
  // after the scripts were rendered, so it is offered whether or not the
  // tree already holds it.
  if (!has_help) flags.push_back({"help", 'h', false, "help for " + one_line(cmd.name), {}});
  std::sort(flags.begin(), flags.end(),
            [](const CompletionFlag& a, const CompletionFlag& b) { return a.name < b.name; });
  return flags;
}

void add_node(CompletionTree& tree, const Command& cmd) {
  // Kept as an index, because the push_back calls made while recursing may move the nodes and
  // leave a reference dangling.
  std::size_t index = tree.nodes.size();
  tree.nodes.push_back({std::string(cmd.name), one_line(cmd.short_text), {}, flags_of(cmd)});

  std::vector<const Command*> children;
  for (const auto& child : cmd.children) children.push_back(child.get());
  std::stable_sort(children.begin(), children.end(),
                   [](const Command* a, const Command* b) { return a->name < b->name; });
  for (const Command* child : children) {
    // The number add_node is about to give this child, since its first step is to append the node.
    std::size_t child_index = tree.nodes.size();
    tree.nodes[index].children.push_back(child_index);
    // Only a direct child of the root counts; a `help` deeper down is an ordinary command.
    if (index == 0 && child->name == "help") tree.help = child_index;
    add_node(tree, *child);
  }
}

}  // namespace

std::string one_line(std::string_view text) {
  std::string line;
  for (char c : text) line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
  auto first = line.find_first_not_of(' ');
  // Without this, empty or all-blank text would reach substr with npos as its start, which throws.
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> flag_words(const CompletionFlag& flag) {
  std::vector<std::string> words{"--" + flag.name};
  if (flag.shorthand != 0) words.push_back(std::string("-") + flag.shorthand);
  return words;
}

CompletionTree completion_tree(const Command& root) {
  CompletionTree tree;
  tree.program = root.name;
  tree.identifier = identifier_for(root.name);
  add_node(tree, root);
  return tree;
}

}  // namespace cli
