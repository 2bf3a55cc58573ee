// Verification codes and the administration of regular users.

#include <cstdint>
#include <memory>

#include "commands/authed_call.h"
#include "commands/user_commands.h"
#include "commands/user_table.h"
#include "rpc/reply_bytes.h"

// The address is used twice, in the request and in the success line, and is passed on as typed; no
// check of its form is made here.
void add_user_email_send(cli::Command& parent, CommandContext& ctx) {
  auto email = std::make_shared<std::string>();
  cli::Command& cmd = parent.add("send", "Send verification code to email");
  cmd.example = "permitctl user email send --email admin@example.com";
  cli::string_flag(cmd, "email", email.get(), "Email address").required = true;
  cmd.action = [&ctx, email](cli::Command&, const cli::Args&) -> Status {
    license::Common::Email::SendRequest req;
    req.set_email(*email);
    license::Common::Email::SendResponse resp;
    Status st = authed_call(ctx, "EmailSendCode", req, &resp, "failed to send email code: ");
    if (!st.ok()) return st;
    ctx.out.write("Email code sent to " + *email + " successfully\n");
    return {};
  };
}

// Only the account ID is required. All four fields are set whatever flags were given, so one left
// out is sent as an empty string, the same as `--realName ""`. The request does not tell the
// service which of the two was meant.
void add_user_update_regular(cli::Command& parent, CommandContext& ctx) {
  struct Options {
    std::string accountID, realName, countryCode, phoneNumber;
  };
  auto o = std::make_shared<Options>();
  cli::Command& cmd = parent.add("regular", "Update regular user");
  cmd.example =
      "permitctl user update regular --accountID xxx --realName \"kelto\" --countryCode 1 "
      "--phoneNumber 5550104477";
  cli::string_flag(cmd, "accountID", &o->accountID, "Account ID").required = true;
  cli::string_flag(cmd, "realName", &o->realName, "Real Name");
  cli::string_flag(cmd, "countryCode", &o->countryCode, "Country Code");
  cli::string_flag(cmd, "phoneNumber", &o->phoneNumber, "Phone Number");
  cmd.action = [&ctx, o](cli::Command&, const cli::Args&) -> Status {
    license::User::RegularUser::UpdateInfoRequest req;
    req.set_id(o->accountID);
    req.set_real_name(o->realName);
    req.set_phone_number(o->phoneNumber);
    req.set_country_code(o->countryCode);
    license::Empty resp;
    Status st =
        authed_call(ctx, "UpdateRegularUserInfo", req, &resp, "failed to update regular user: ");
    if (!st.ok()) return st;
    ctx.out.write("Regular user updated successfully\n");
    return {};
  };
}

// Deletes at once, without asking for confirmation. The ID is the only thing sent, and the
// service's refusal comes back behind the prefix.
void add_user_delete_regular(cli::Command& parent, CommandContext& ctx) {
  auto id = std::make_shared<std::string>();
  cli::Command& cmd = parent.add("regular", "Delete regular user (Admin only)");
  cmd.example = "permitctl user delete regular --accountID xxx";
  cli::string_flag(cmd, "accountID", id.get(), "Account ID").required = true;
  cmd.action = [&ctx, id](cli::Command&, const cli::Args&) -> Status {
    license::User::ID req;
    req.set_id(*id);
    license::Empty resp;
    Status st =
        authed_call(ctx, "DeleteRegularUser", req, &resp, "failed to delete regular user: ");
    if (!st.ok()) return st;
    ctx.out.write("Regular user deleted successfully\n");
    return {};
  };
}

// Unlike the other commands here, this one takes the reply as raw bytes instead of a parsed
// message. The reader passed to the call measures the table over those bytes, and the rows are
// printed from them afterwards.
void add_user_list_regular(cli::Command& parent, CommandContext& ctx) {
  struct Options {
    // These values stand when a flag is not given: a plain `list regular` asks for page 1 with 10
    // rows and an empty name filter.
    std::uint64_t page = 1;
    std::uint64_t pageSize = 10;
    std::string name;
  };
  auto o = std::make_shared<Options>();
  cli::Command& cmd = parent.add("regular", "List regular users");
  cmd.example = "permitctl user list regular --page 1 --pageSize 10 --name kelto";
  cli::uint64_flag(cmd, "page", &o->page, "Page number");
  cli::uint64_flag(cmd, "pageSize", &o->pageSize, "Page size");
  cli::string_flag(cmd, "name", &o->name, "Filter by name");
  cmd.action = [&ctx, o](cli::Command&, const cli::Args&) -> Status {
    license::User::RegularUser::ListFilterRequest req;
    req.set_page(o->page);
    req.set_page_size(o->pageSize);
    req.set_filter_name(o->name);
    // The choice rests on the page size asked for, since the number of rows is not known before
    // the reply: 10 gives false, 2048 or more gives true. The table keeps a view of the reply's
    // bytes, so `reply` must live until the table is printed.
    rpc::ReplyBytes reply(large_page(o->pageSize));
    ListTable table;
    Status st = authed_call(
        ctx, "GetRegularUserList", req, user_list_reply_type(),
        [&](std::string_view bytes) { return read_user_list(bytes, &table); }, &reply,
        "failed to list regular users: ");
    // Returning here keeps a failed call from printing any part of a table, its header included.
    if (!st.ok()) return st;
    render_user_list(table, ctx.out);
    return {};
  };
}
