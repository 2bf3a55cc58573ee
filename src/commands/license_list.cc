#include <cstdint>
#include <memory>

#include <google/protobuf/arena.h>

#include "commands/authed_call.h"
#include "commands/license_commands.h"
#include "util/display_time.h"
#include "util/table_writer.h"

namespace {

struct ListOptions {
  std::uint64_t page = 1;
  std::uint64_t pageSize = 10;
  std::string type;
  std::string app;
  std::string creator;
  std::string status;
};

void append_u64(std::string& s, std::uint64_t v) {
  char buf[24];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  s.append(p, static_cast<size_t>(buf + sizeof buf - p));
}

}  // namespace

void render_license_list(const license::License::ListFilterResponse& reply, std::string& out) {
  out += "Total: ";
  append_u64(out, reply.total());
  out += " (page ";
  append_u64(out, reply.page());
  out += ", size ";
  append_u64(out, reply.page_size());
  out += ")\n";

  TableWriter table;
  table.add("LicenseKey\tApp\tType\tStatus\tCreator\tExpiration\n");
  std::string row;
  for (const auto& l : reply.licenses()) {
    row.clear();
    row += l.license_key();
    row += '\t';
    row += l.application();
    row += '\t';
    row += l.license_type();
    row += '\t';
    row += l.status();
    row += '\t';
    row += l.creator_user();
    row += '\t';
    row += formatExpiration(l.expiration_time());
    row += '\n';
    table.add(row);
  }
  table.render_into(out);
}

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
    // A page can hold tens of thousands of rows: decode into an arena.
    google::protobuf::Arena arena;
    auto* resp = google::protobuf::Arena::CreateMessage<license::License::ListFilterResponse>(&arena);
    Status st = authed_call(ctx, "GetLicenseList", req, resp, "failed to list licenses: ");
    if (!st.ok()) return st;

    std::string out;
    render_license_list(*resp, out);
    ctx.out.write(out);
    return {};
  };
}
