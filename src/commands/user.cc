/*
 * Builds the `user` command tree: groups such as `email` and `password` are added first, then
 * filled by functions that take this Instance as their context. Their actions keep a reference to
 * it, so it must outlive the commands.
 */
#include "commands/user_commands.h"

void Instance::addUserCmd() {
  cli::Command& user = rootCmd->add("user", "User management commands");
  user.long_text = "User management commands.";
  add_user_email_send(user.add("email", "Email operations"), *this);
  add_user_login(user, *this);
  add_user_logout(user, *this);
  cli::Command& password = user.add("password", "Password operations");
  add_user_password_change(password, *this);
  add_user_password_reset(password, *this);
  cli::Command& create = user.add("create", "Create user");
  add_user_create_admin(create, *this);
  add_user_create_regular(create, *this);
  add_user_update_regular(user.add("update", "Update user info"), *this);
  add_user_delete_regular(user.add("delete", "Delete user"), *this);
  add_user_list_regular(user.add("list", "List users"), *this);
  add_user_info(user, *this);
}
