/*
 * Flattens the command tree into a CompletionTree and hands it to the renderer picked by exact
 * shell name; an unknown name gives an empty script.
 */
#include "cli/completion.h"

#include "cli/completion_shells.h"
#include "cli/completion_tree.h"

namespace cli {

std::string completion_script(const Command& root, std::string_view shell, bool descriptions) {
  CompletionTree tree = completion_tree(root);
  if (shell == "bash") return bash_completion(tree, descriptions);
  if (shell == "zsh") return zsh_completion(tree, descriptions);
  if (shell == "fish") return fish_completion(tree, descriptions);
  if (shell == "powershell") return powershell_completion(tree, descriptions);
  return "";
}

}  // namespace cli
