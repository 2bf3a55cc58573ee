#pragma once
// One renderer per shell, each turning the prepared tree into a complete
// script. `completion_script` picks among them.

#include <string>

#include "cli/completion_tree.h"

namespace cli {

std::string bash_completion(const CompletionTree& tree, bool descriptions);
std::string zsh_completion(const CompletionTree& tree, bool descriptions);
std::string fish_completion(const CompletionTree& tree, bool descriptions);
std::string powershell_completion(const CompletionTree& tree, bool descriptions);

}  // namespace cli
