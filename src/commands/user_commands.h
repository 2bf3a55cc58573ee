#pragma once
// The leaf commands of the `user` group, each added under its parent, and
// the renderers of their replies.

#include <string>

#include "app/command_context.h"
#include "proto/license/message.pb.h"

void add_user_email_send(cli::Command& parent, CommandContext& ctx);
void add_user_login(cli::Command& parent, CommandContext& ctx);
void add_user_logout(cli::Command& parent, CommandContext& ctx);
void add_user_password_change(cli::Command& parent, CommandContext& ctx);
void add_user_password_reset(cli::Command& parent, CommandContext& ctx);
void add_user_create_admin(cli::Command& parent, CommandContext& ctx);
void add_user_create_regular(cli::Command& parent, CommandContext& ctx);
void add_user_update_regular(cli::Command& parent, CommandContext& ctx);
void add_user_delete_regular(cli::Command& parent, CommandContext& ctx);
void add_user_list_regular(cli::Command& parent, CommandContext& ctx);
void add_user_info(cli::Command& parent, CommandContext& ctx);

// One "Label: value" line per field of the caller's account.
void render_user_info(const license::User::UserInfoResponse& reply, std::string& out);
