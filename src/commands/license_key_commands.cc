#include <memory>
#include <string_view>

#include "commands/authed_call.h"
#include "commands/license_commands.h"
#include "proto/license/message.pb.h"

namespace {

struct KeyCommand {
  std::string_view name;
  std::string_view short_text;
  std::string_view procedure;
  std::string_view wrapper;
  std::string_view success;
};

constexpr KeyCommand kKeyCommands[] = {
    {"delete", "Delete a license", "DeleteLicense", "failed to delete license: ",
     "License deleted successfully\n"},
    {"invalidate", "Invalidate an active license", "InvalidateLicense",
     "failed to invalidate license: ", "License invalidated successfully\n"},
    {"restore", "Restore an invalidated license", "RestoreLicense", "failed to restore license: ",
     "License restored successfully\n"},
};

}  // namespace

void add_license_key_command(cli::Command& parent, Instance& inst, std::string_view name) {
  for (const KeyCommand& k : kKeyCommands) {
    if (k.name != name) continue;
    auto key = std::make_shared<std::string>();
    cli::Command& cmd = parent.add(k.name, k.short_text);
    cmd.example = cmd.keep("permitctl license " + std::string(k.name) + " --key xxx");
    cli::string_flag(cmd, "key", key.get(), "License key").required = true;
    cmd.action = [&inst, key, k](cli::Command&, const cli::Args&) -> Status {
      license::License::LicenseKey req;
      req.set_license_key(*key);
      license::Empty resp;
      Status st = authed_call(inst, k.procedure, req, &resp, k.wrapper);
      if (!st.ok()) return st;
      inst.env.out.write(k.success);
      return {};
    };
  }
}
