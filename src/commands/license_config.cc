#include <memory>

#include "commands/authed_call.h"
#include "commands/license_commands.h"
#include "proto/license/message.pb.h"

void add_license_config_get(cli::Command& parent, Instance& inst) {
  auto app = std::make_shared<std::string>();
  cli::Command& cmd = parent.add("get", "Get default configuration");
  cmd.example = "permitctl license config default get --app tarvo";
  cli::string_flag(cmd, "app", app.get(), "Application name(tarvo/morvane)");
  cmd.find_flag("app")->values = {"tarvo", "morvane"};
  cmd.action = [&inst, app](cli::Command&, const cli::Args&) -> Status {
    license::License::DefaultConfigRequest req;
    req.set_application(*app);
    license::License::DefaultConfigResponse resp;
    Status st = authed_call(inst, "GetLicenseDefaultConfig", req, &resp,
                            "failed to get default config: ");
    if (!st.ok()) return st;
    std::string text;
    for (const auto& a : resp.applications()) {
      text += "Application: " + a.application() + "\nCustom Fields:\n";
      for (const auto& f : a.custom_fields()) {
        text += "- " + f.field_en_name() + " (" + f.field_key() + "): " + f.field_default_value() +
                "\n";
      }
    }
    inst.env.out.write(text);
    return {};
  };
}
