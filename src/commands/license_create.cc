/*
 * Adds `license create`: the flags fill one CreateOptions, and when the command runs
 * build_create_request turns it into the request for a single call. The reply carries nothing to
 * print, so success is one fixed line.
 */
#include <cstdint>
#include <memory>

#include "commands/authed_call.h"
#include "commands/license_commands.h"
#include "proto/license/message.pb.h"

namespace {

// The flags' targets. The numbers start at 0, which is what goes into the request when their
// optional flags are not given.
struct CreateOptions {
  std::string app;
  std::string type;
  std::string periodUnit;
  std::int32_t periodLength = 0;
  std::string deviceID;
  std::int32_t tarvoMaxServiceNodes = 0;
  std::int32_t tarvoMaxClients = 0;
  std::int32_t morvMaxMonitoringClients = 0;
};

// The application name picks the custom limits byte for byte; the member is
// set even when every limit is 0, and the other kind's limits are dropped.
license::License::CreateRequest build_create_request(const CreateOptions& o) {
  license::License::CreateRequest req;
  req.set_application(o.app);
  req.set_license_type(o.type);
  req.set_period_unit(o.periodUnit);
  req.set_period_length(o.periodLength);
  req.set_device_id(o.deviceID);
  // Calling mutable_tarvo() or mutable_morvane() is what makes the member present. A name such as
  // "Tarvo" matches neither branch, so the request carries no limits at all.
  if (o.app == "tarvo") {
    auto* t = req.mutable_tarvo();
    t->set_tarvo_max_service_nodes(o.tarvoMaxServiceNodes);
    t->set_tarvo_max_clients(o.tarvoMaxClients);
  } else if (o.app == "morvane") {
    req.mutable_morvane()->set_morv_max_monitoring_clients(o.morvMaxMonitoringClients);
  }
  return req;
}

}  // namespace

void add_license_create(cli::Command& parent, CommandContext& ctx) {
  // The flags keep raw pointers into this object, while the action shares its ownership. Capturing
  // the pointer by value lets the options outlive this function.
  auto o = std::make_shared<CreateOptions>();
  cli::Command& cmd = parent.add("create", "Create a license");
  cmd.example =
      "permitctl license create --app tarvo --type trial --periodUnit day --periodLength 7 "
      "--deviceID xxx";
  cli::string_flag(cmd, "app", &o->app, "Application name (tarvo/morvane)").required = true;
  cli::string_flag(cmd, "type", &o->type, "License type (trial/official)").required = true;
  cli::string_flag(cmd, "periodUnit", &o->periodUnit, "Period unit (day/month/year/unlimited)")
      .required = true;
  // find_flag's result is used unchecked, so these lines must follow the registration of the flags
  // they name.
  cmd.find_flag("app")->values = {"tarvo", "morvane"};
  cmd.find_flag("type")->values = {"trial", "official"};
  cmd.find_flag("periodUnit")->values = {"day", "month", "year", "unlimited"};
  cli::int32_flag(cmd, "periodLength", &o->periodLength, "Period length");
  cli::string_flag(cmd, "deviceID", &o->deviceID, "Device ID").required = true;
  cli::int32_flag(cmd, "tarvoMaxServiceNodes", &o->tarvoMaxServiceNodes,
                  "Tarvo: Max service nodes (Optional)");
  cli::int32_flag(cmd, "tarvoMaxClients", &o->tarvoMaxClients, "Tarvo: Max clients (Optional)");
  cli::int32_flag(cmd, "morvMaxMonitoringClients", &o->morvMaxMonitoringClients,
                  "Morvane: Max monitoring clients (Optional)");
  // The request is built inside the action, not here, because the options hold only their defaults
  // until the arguments are parsed. `ctx` is held by reference and must outlive the command.
  cmd.action = [&ctx, o](cli::Command&, const cli::Args&) -> Status {
    license::Empty resp;
    Status st = authed_call(ctx, "CreateLicense", build_create_request(*o), &resp,
                            "failed to create license: ");
    if (!st.ok()) return st;
    ctx.out.write("License created successfully\n");
    return {};
  };
}
