/*
 * Registers a subcommand that requests one page of licenses and prints it as a table. The flags
 * fill a shared options object, which the action copies into the request unchanged. The reply is
 * read into the table during the call, and the table is rendered once the call has succeeded.
 */
#include <cstdint>
#include <memory>

#include "commands/authed_call.h"
#include "commands/license_commands.h"
#include "commands/license_table.h"
#include "rpc/reply_bytes.h"

namespace {

// The initial values are what the request carries when a flag is not given: page 1 of size 10 and
// four empty filters.
struct ListOptions {
  std::uint64_t page = 1;
  std::uint64_t pageSize = 10;
  std::string type;
  std::string app;
  std::string creator;
  std::string status;
};

}  // namespace

void add_license_list(cli::Command& parent, CommandContext& ctx) {
  auto o = std::make_shared<ListOptions>();
  cli::Command& cmd = parent.add("list", "List licenses");
  cmd.example =
      "permitctl license list --page 1 --pageSize 10 --type trial --app tarvo --creator kelto "
      "--status active";
  cli::uint64_flag(cmd, "page", &o->page, "Page number");
  cli::uint64_flag(cmd, "pageSize", &o->pageSize, "Page size");
  cli::string_flag(cmd, "type", &o->type, "Filter by license type(trial/official)");
  cli::string_flag(cmd, "app", &o->app, "Filter by application(tarvo/morvane)");
  cli::string_flag(cmd, "creator", &o->creator, "Filter by creator user");
  cli::string_flag(cmd, "status", &o->status, "Filter by status(active/inactive)");
  // The flags must already be added, since the looked-up pointer is dereferenced. These lists do
  // not restrict the input: the list test passes --status gone and expects it in the request.
  cmd.find_flag("type")->values = {"trial", "official"};
  cmd.find_flag("app")->values = {"tarvo", "morvane"};
  cmd.find_flag("status")->values = {"active", "inactive"};
  cmd.action = [&ctx, o](cli::Command&, const cli::Args&) -> Status {
    license::License::ListFilterRequest req;
    req.set_page(o->page);
    req.set_page_size(o->pageSize);
    req.set_license_type(o->type);
    req.set_application(o->app);
    req.set_creator_user(o->creator);
    req.set_status(o->status);
    // Declared before the table, so the reply's bytes outlive it and are still there while it is
    // rendered.
    rpc::ReplyBytes reply(large_page(o->pageSize));
    ListTable table;
    Status st = authed_call(
        ctx, "GetLicenseList", req, license_list_reply_type(),
        [&](std::string_view bytes) { return read_license_list(bytes, &table); }, &reply,
        "failed to list licenses: ");
    if (!st.ok()) return st;
    render_license_list(table, ctx.out);
    return {};
  };
}
