/*
 * Builds three subcommands that differ in their data alone: each sends a license key to its own
 * procedure and prints a fixed line on success. A table row supplies the texts and one function
 * turns it into a command. The adders pick rows by index, so the table's order and the indexes
 * must change together.
 */
#include <memory>
#include <string_view>

#include "commands/authed_call.h"
#include "commands/license_commands.h"
#include "proto/license/message.pb.h"

namespace {

// Holds views, not strings. The rows point at literals, so a copied row stays valid for the whole
// run.
struct KeyCommand {
  std::string_view name;
  std::string_view short_text;
  std::string_view procedure;
  std::string_view wrapper;
  std::string_view success;
};

// In the order of the adders below.
constexpr KeyCommand kKeyCommands[] = {
    {"delete", "Delete a license", "DeleteLicense",
     "failed to delete license: ", "License deleted successfully\n"},
    {"invalidate", "Invalidate an active license", "InvalidateLicense",
     "failed to invalidate license: ", "License invalidated successfully\n"},
    {"restore", "Restore an invalidated license", "RestoreLicense",
     "failed to restore license: ", "License restored successfully\n"},
};

void add_key_command(cli::Command& parent, CommandContext& ctx, const KeyCommand& k) {
  auto key = std::make_shared<std::string>();
  cli::Command& cmd = parent.add(std::string(k.name), std::string(k.short_text));
  cmd.example = "permitctl license " + std::string(k.name) + " --key xxx";
  cli::string_flag(cmd, "key", key.get(), "License key").required = true;
  // The key is shared with the flag and the row is copied, but ctx is held by reference and must
  // outlive the command.
  cmd.action = [&ctx, key, k](cli::Command&, const cli::Args&) -> Status {
    license::License::LicenseKey req;
    req.set_license_key(*key);
    license::Empty resp;
    Status st = authed_call(ctx, k.procedure, req, &resp, k.wrapper);
    if (!st.ok()) return st;
    ctx.out.write(k.success);
    return {};
  };
}

}  // namespace

void add_license_delete(cli::Command& parent, CommandContext& ctx) {
  add_key_command(parent, ctx, kKeyCommands[0]);
}

void add_license_invalidate(cli::Command& parent, CommandContext& ctx) {
  add_key_command(parent, ctx, kKeyCommands[1]);
}

void add_license_restore(cli::Command& parent, CommandContext& ctx) {
  add_key_command(parent, ctx, kKeyCommands[2]);
}
