#pragma once
// Shell-completion scripts, rendered from the command tree. The scripts are
// static: they never call the program back.

#include <string>
#include <string_view>

#include "cli/command.h"

namespace cli {

// `shell` is "bash", "zsh", "fish" or "powershell". With `descriptions`, the
// short texts of commands and the usage texts of flags are offered beside
// the candidates.
std::string completion_script(const Command& root, std::string_view shell, bool descriptions);

}  // namespace cli
