#pragma once
// The commands every tree gets from the framework: `help` and the
// `completion` group with one sub-command per shell.

#include "cli/command.h"
#include "util/io.h"

namespace cli {

// Adds `help` and `completion` under `root` unless they are there already.
// Their actions write to `out` and `err`, the streams of the run about to
// start, so they are bound afresh on every call.
void add_builtin_commands(Command& root, Output& out, Output& err);

}  // namespace cli
