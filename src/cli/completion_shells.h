#pragma once
// One renderer per shell, each turning the prepared tree into a complete
// script. `completion_script` picks among them.

#include <string>
#include <string_view>

#include "cli/completion_tree.h"

namespace cli {

std::string bash_completion(const CompletionTree& tree, bool descriptions);
std::string zsh_completion(const CompletionTree& tree, bool descriptions);
std::string fish_completion(const CompletionTree& tree, bool descriptions);
std::string powershell_completion(const CompletionTree& tree, bool descriptions);

// Shared by the bash and zsh scripts, whose case statements differ only in
// the "(" that zsh puts before a pattern.
std::string sh_quote(std::string_view s);  // single quotes, literal
// `<fn>_child NODE WORD` sets REPLY to the child's node,
// `<fn>_takes_value NODE FLAG` succeeds for a flag that reads the next word,
// and `<fn>_values NODE FLAG` puts the values a flag's help lists into the
// caller's array `values`, failing for a flag that lists none.
std::string sh_lookup_functions(const CompletionTree& tree, const std::string& fn,
                                std::string_view pattern_open);

}  // namespace cli
