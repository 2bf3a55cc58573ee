#pragma once
// Where the program's commands are registered: one table, read in order.

#include "app/command_context.h"
#include "cli/command.h"

// The `user` group with all its commands, under `root`.
void addUserCmd(cli::Command& root, CommandContext& ctx);
// The `license` group with all its commands, under `root`.
void addLicenseCmd(cli::Command& root, CommandContext& ctx);

// Both groups, `user` first: the program's whole tree below the root. Fits
// RegisterCommands.
void register_commands(cli::Command& root, CommandContext& ctx);
