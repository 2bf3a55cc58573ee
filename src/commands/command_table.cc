/*
 * Holds the command tree as a table checked at compile time and builds the commands from it. For
 * each top-level group add_rows goes through the table in order, finds the row's parent in the
 * tree built so far, and either calls the leaf's adder or adds the group itself. The tree is the
 * only state between rows, so a parent's row has to stand above those of its children.
 */
#include "commands/command_table.h"

#include <string>
#include <string_view>

#include "commands/command_rows.h"
#include "commands/license_commands.h"
#include "commands/user_commands.h"

namespace {

using command_rows::group;
using command_rows::leaf;
using command_rows::Registration;

// Row order is also the order of registration. A new leaf goes below the group row whose full path
// it names, for example "license config default" after the rows for "license", "config" and
// "default".
constexpr Registration kCommands[] = {
    group("", "user", "User management commands", "User management commands."),
    group("user", "email", "Email operations"),
    leaf("user email", add_user_email_send),
    leaf("user", add_user_login),
    leaf("user", add_user_logout),
    group("user", "password", "Password operations"),
    leaf("user password", add_user_password_change),
    leaf("user password", add_user_password_reset),
    group("user", "create", "Create user"),
    leaf("user create", add_user_create_admin),
    leaf("user create", add_user_create_regular),
    group("user", "update", "Update user info"),
    leaf("user update", add_user_update_regular),
    group("user", "delete", "Delete user"),
    leaf("user delete", add_user_delete_regular),
    group("user", "list", "List users"),
    leaf("user list", add_user_list_regular),
    leaf("user", add_user_info),

    group("", "license", "License management commands", "License management commands."),
    leaf("license", add_license_create),
    leaf("license", add_license_list),
    leaf("license", add_license_delete),
    leaf("license", add_license_export),
    leaf("license", add_license_invalidate),
    leaf("license", add_license_restore),
    group("license", "config", "Configuration commands"),
    group("license config", "default", "Default configuration commands"),
    leaf("license config default", add_license_config_get),
};

// A row whose parent is missing would be added somewhere else.
static_assert(command_rows::parents_come_first(kCommands),
              "a command's parent must be added before it");

// The command at `path` below `root`, which an earlier row added.
cli::Command& find(cli::Command& root, std::string_view path) {
  cli::Command* cmd = &root;
  // Each pass takes one word off the path and goes one level down: "user create" goes from the
  // root to `user`, then to `create`. An empty path gives the root. A word without a matching
  // child leaves `cmd` where it is.
  while (!path.empty()) {
    const size_t blank = path.find(' ');
    const std::string_view word = path.substr(0, blank);
    path = blank == std::string_view::npos ? std::string_view() : path.substr(blank + 1);
    for (const auto& child : cmd->children) {
      if (child->name == word) {
        cmd = child.get();
        break;
      }
    }
  }
  return *cmd;
}

// The first word of a row's path: the top-level group it belongs to.
std::string_view top_group(const Registration& r) {
  // A group at the root has an empty parent, so its own name counts: both the row for "user" and
  // one with parent "user create" give "user". A leaf at the root would give an empty word, which
  // neither caller of add_rows asks for.
  std::string_view path = r.parent.empty() ? r.group : r.parent;
  return path.substr(0, path.find(' '));
}

void add_rows(cli::Command& root, CommandContext& ctx, std::string_view top) {
  for (const Registration& r : kCommands) {
    // A row and its parent's row share their first word, so this filter doesn't part them.
    if (top_group(r) != top) continue;
    cli::Command& parent = find(root, r.parent);
    if (r.add != nullptr) {
      r.add(parent, ctx);
    } else {
      parent.add(std::string(r.group), std::string(r.short_text)).long_text = r.long_text;
    }
  }
}

}  // namespace

void addUserCmd(cli::Command& root, CommandContext& ctx) { add_rows(root, ctx, "user"); }

void addLicenseCmd(cli::Command& root, CommandContext& ctx) { add_rows(root, ctx, "license"); }

void register_commands(cli::Command& root, CommandContext& ctx) {
  addUserCmd(root, ctx);
  addLicenseCmd(root, ctx);
}
