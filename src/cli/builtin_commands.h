#pragma once
// The commands every tree gets from the framework: `help` and the
// `completion` group with one sub-command per shell.

#include "cli/command.h"
#include "util/io.h"

namespace cli {

// Adds `help` and `completion` under `root`, once, after the program's own
// commands. Their actions write to `out` and `err`, which must outlive the
// tree.
void add_builtin_commands(Command& root, Output& out, Output& err);

}  // namespace cli
