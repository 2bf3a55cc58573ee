/*
 * Registers a subcommand that sends a license key in one authorized call and writes the reply's
 * content to a file named from the reply's path and the key. A failed call returns before the
 * write, and the success line is printed after it.
 */
#include <memory>

#include "commands/authed_call.h"
#include "commands/export_file.h"
#include "commands/license_commands.h"
#include "proto/license/message.pb.h"

void add_license_export(cli::Command& parent, CommandContext& ctx) {
  // The flag writes through the raw pointer; the copy captured by the action keeps the string
  // alive after this function returns.
  auto key = std::make_shared<std::string>();
  cli::Command& cmd = parent.add("export", "Export a license");
  cmd.example = "permitctl license export --key xxx";
  cli::string_flag(cmd, "key", key.get(), "License key").required = true;
  cmd.action = [&ctx, key](cli::Command&, const cli::Args&) -> Status {
    license::License::LicenseKey req;
    req.set_license_key(*key);
    license::License::ExportResponse resp;
    Status st = authed_call(ctx, "ExportLicense", req, &resp, "failed to export license: ");
    if (!st.ok()) return st;
    std::string name = export_file_name(resp.file_path(), *key);
    if (Status w = write_export_file(name, resp.content()); !w.ok()) {
      return wrap("failed to write license file: ", w.error());
    }
    ctx.out.write("License exported to " + name + "\n");
    return {};
  };
}
