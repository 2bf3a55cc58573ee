// The caller's own account: login, logout, info and passwords.

#include <memory>

#include "commands/authed_call.h"
#include "commands/user_commands.h"

// Hands both values to `ctx.login` and returns its status as it is: unlike the other commands
// here, it adds no prefix to an error and prints no success line itself.
void add_user_login(cli::Command& parent, CommandContext& ctx) {
  struct Options {
    std::string username, password;
  };
  // The flags are written, and the action run, after this function has returned. The action's copy
  // of the pointer keeps the options alive until then.
  auto o = std::make_shared<Options>();
  cli::Command& cmd = parent.add("login", "Login as a user");
  cmd.example = "permitctl user login --username kelto --password xxx";
  cli::string_flag(cmd, "username", &o->username, "Username").required = true;
  cli::string_flag(cmd, "password", &o->password, "Password").required = true;
  cmd.action = [&ctx, o](cli::Command&, const cli::Args&) {
    return ctx.login(o->username, o->password);
  };
}

void add_user_logout(cli::Command& parent, CommandContext& ctx) {
  cli::Command& cmd = parent.add("logout", "Logout current user");
  cmd.example = "permitctl user logout";
  cmd.action = [&ctx](cli::Command&, const cli::Args&) -> Status {
    license::Empty req, resp;
    Status st = authed_call(ctx, "UserLogout", req, &resp, "failed to logout: ");
    if (!st.ok()) return st;
    // The service has already accepted the logout by now, so a failure to save the cleared login
    // is only printed. The command still reports success and returns an ok status.
    if (Status w = ctx.forget_login(); !w.ok()) {
      ctx.out.write("failed to write config: " + w.message() + "\n");
    }
    ctx.out.write("Logout successful\n");
    return {};
  };
}

// Appends one line per field, and an empty field still gets its label. The role is printed as its
// number and the creation time as the service sent it, without the list tables' formatting.
void render_user_info(const license::User::UserInfoResponse& r, std::string& out) {
  out += "ID: " + r.id() + "\nUsername: " + r.username() + "\nEmail: " + r.email() +
         "\nRole: " + std::to_string(r.user_role()) + "\nReal Name: " + r.real_name() +
         "\nPhone Number: " + r.phone_number() + "\nCreate Time: " + r.create_time() + "\n";
}

void add_user_info(cli::Command& parent, CommandContext& ctx) {
  cli::Command& cmd = parent.add("info", "Get current user info");
  cmd.example = "permitctl user info";
  cmd.action = [&ctx](cli::Command&, const cli::Args&) -> Status {
    license::Empty req;
    license::User::UserInfoResponse r;
    Status st = authed_call(ctx, "GetUserInfo", req, &r, "failed to get user info: ");
    if (!st.ok()) return st;
    std::string text;
    render_user_info(r, text);
    ctx.out.write(text);
    return {};
  };
}

// Required means that the flag must be given, not that it has a value: `--newPassword ""` passes
// and sends an empty password, leaving the decision to the service.
void add_user_password_change(cli::Command& parent, CommandContext& ctx) {
  struct Options {
    std::string oldPassword, newPassword;
  };
  auto o = std::make_shared<Options>();
  cli::Command& cmd = parent.add("change", "Change password");
  cmd.example = "permitctl user password change --oldPassword xxx --newPassword xxx";
  cli::string_flag(cmd, "oldPassword", &o->oldPassword, "Old password").required = true;
  cli::string_flag(cmd, "newPassword", &o->newPassword, "New password").required = true;
  cmd.action = [&ctx, o](cli::Command&, const cli::Args&) -> Status {
    license::User::ChangePasswordRequest req;
    req.set_old_password(o->oldPassword);
    req.set_new_password(o->newPassword);
    license::Empty resp;
    Status st = authed_call(ctx, "ChangeUserPassword", req, &resp, "failed to change password: ");
    if (!st.ok()) return st;
    ctx.out.write("Password changed successfully\n");
    return {};
  };
}

// Names the account by its ID and asks for no old password. The caller's role is not looked at
// here; a refusal from the service comes back as the error, behind the prefix.
void add_user_password_reset(cli::Command& parent, CommandContext& ctx) {
  struct Options {
    std::string accountID, newPassword;
  };
  auto o = std::make_shared<Options>();
  cli::Command& cmd = parent.add("reset", "Reset user password (Admin only)");
  cmd.example = "permitctl user password reset --accountID xxx --newPassword xxx";
  cli::string_flag(cmd, "accountID", &o->accountID, "Account ID").required = true;
  cli::string_flag(cmd, "newPassword", &o->newPassword, "New password").required = true;
  cmd.action = [&ctx, o](cli::Command&, const cli::Args&) -> Status {
    license::User::AdminUser::PasswordResetRequest req;
    req.set_id(o->accountID);
    req.set_password(o->newPassword);
    license::Empty resp;
    Status st =
        authed_call(ctx, "AdminUserResetPassword", req, &resp, "failed to reset password: ");
    if (!st.ok()) return st;
    ctx.out.write("Password reset successfully\n");
    return {};
  };
}
