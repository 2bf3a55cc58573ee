#pragma once
// The leaf commands of the `license` group, each added under its parent,
// and the renderers of their replies.

#include <string>

#include "app/command_context.h"
#include "proto/license/message.pb.h"

void add_license_create(cli::Command& parent, CommandContext& ctx);
void add_license_config_get(cli::Command& parent, CommandContext& ctx);
void add_license_list(cli::Command& parent, CommandContext& ctx);
void add_license_export(cli::Command& parent, CommandContext& ctx);
// `delete`, `invalidate` and `restore`: one key in, one success line out.
void add_license_delete(cli::Command& parent, CommandContext& ctx);
void add_license_invalidate(cli::Command& parent, CommandContext& ctx);
void add_license_restore(cli::Command& parent, CommandContext& ctx);

// Each application and its custom fields with their default values.
void render_default_config(const license::License::DefaultConfigResponse& reply, std::string& out);
