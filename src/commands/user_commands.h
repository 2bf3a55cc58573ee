#pragma once
// The leaf commands of the `user` group, each registered under its parent.

#include "app/instance.h"

void add_user_email_send(cli::Command& parent, Instance& inst);
void add_user_login(cli::Command& parent, Instance& inst);
void add_user_logout(cli::Command& parent, Instance& inst);
void add_user_password_change(cli::Command& parent, Instance& inst);
void add_user_password_reset(cli::Command& parent, Instance& inst);
void add_user_create_admin(cli::Command& parent, Instance& inst);
void add_user_create_regular(cli::Command& parent, Instance& inst);
void add_user_update_regular(cli::Command& parent, Instance& inst);
void add_user_delete_regular(cli::Command& parent, Instance& inst);
void add_user_list_regular(cli::Command& parent, Instance& inst);
void add_user_info(cli::Command& parent, Instance& inst);
