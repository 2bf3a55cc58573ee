#pragma once
// The command tree as the completion scripts see it: every command numbered,
// its sub-commands sorted by name, its flags with the framework's help flag
// included, and every text reduced to one line. The per-shell renderers share
// it so that they all complete the same things.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace cli {

struct CompletionFlag {
  std::string name;  // without the leading hyphens
  char shorthand = 0;
  bool takes_value = false;  // every kind but Bool reads the next word
  std::string description;
  std::vector<std::string> values;  // offered as the flag's value; empty: file names
};

struct CompletionNode {
  std::string name;
  std::string description;
  std::vector<std::size_t> children;  // indexes into CompletionTree::nodes, sorted by name
  std::vector<CompletionFlag> flags;  // sorted by name
};

struct CompletionTree {
  std::string program;                // the root's name, as typed on the command line
  std::string identifier;             // the program name made safe for shell function names
  std::vector<CompletionNode> nodes;  // nodes[0] is the root; a parent precedes its children
  // The root's `help` command, after which words name a command path again.
  std::optional<std::size_t> help;
};

CompletionTree completion_tree(const Command& root);

// `text` as a one-line description: control characters (newlines, tabs)
// become blanks and surrounding blanks are dropped.
std::string one_line(std::string_view text);

// The words a flag is typed as: "--name", then "-x" when it has a shorthand.
std::vector<std::string> flag_words(const CompletionFlag& flag);

}  // namespace cli
