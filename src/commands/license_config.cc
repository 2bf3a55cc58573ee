/*
 * Adds the `get` command, which sends the chosen application, parses the reply and prints it as
 * text through render_default_config. The renderer only appends to the string it is given, so it
 * can be used without a client.
 */
#include <memory>

#include "commands/authed_call.h"
#include "commands/license_commands.h"

void render_default_config(const license::License::DefaultConfigResponse& reply, std::string& out) {
  for (const auto& a : reply.applications()) {
    out += "Application: " + a.application() + "\nCustom Fields:\n";
    for (const auto& f : a.custom_fields()) {
      out +=
          "- " + f.field_en_name() + " (" + f.field_key() + "): " + f.field_default_value() + "\n";
    }
  }
}

void add_license_config_get(cli::Command& parent, CommandContext& ctx) {
  // The flag writes through the raw pointer, and the copy held by the action keeps the string
  // alive after this function returns.
  auto app = std::make_shared<std::string>();
  cli::Command& cmd = parent.add("get", "Get default configuration");
  cmd.example = "permitctl license config default get --app tarvo";
  cli::string_flag(cmd, "app", app.get(), "Application name(tarvo/morvane)");
  cmd.find_flag("app")->values = {"tarvo", "morvane"};
  cmd.action = [&ctx, app](cli::Command&, const cli::Args&) -> Status {
    license::License::DefaultConfigRequest req;
    // Without --app this is the empty string, which is sent as it is.
    req.set_application(*app);
    license::License::DefaultConfigResponse resp;
    Status st =
        authed_call(ctx, "GetLicenseDefaultConfig", req, &resp, "failed to get default config: ");
    if (!st.ok()) return st;
    std::string text;
    render_default_config(resp, text);
    ctx.out.write(text);
    return {};
  };
}
