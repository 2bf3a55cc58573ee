// The caller's own account: login, logout, info and passwords.

#include <memory>

#include "commands/authed_call.h"
#include "commands/user_commands.h"
#include "proto/license/message.pb.h"

void add_user_login(cli::Command& parent, Instance& inst) {
  struct Options {
    std::string username, password;
  };
  auto o = std::make_shared<Options>();
  cli::Command& cmd = parent.add("login", "Login as a user");
  cmd.example = "permitctl user login --username kelto --password xxx";
  cli::string_flag(cmd, "username", &o->username, "Username").required = true;
  cli::string_flag(cmd, "password", &o->password, "Password").required = true;
  cmd.action = [&inst, o](cli::Command&, const cli::Args&) {
    return inst.loginInternal(o->username, o->password);
  };
}

void add_user_logout(cli::Command& parent, Instance& inst) {
  cli::Command& cmd = parent.add("logout", "Logout current user");
  cmd.example = "permitctl user logout";
  cmd.action = [&inst](cli::Command&, const cli::Args&) -> Status {
    license::Empty req, resp;
    Status st = authed_call(inst, "UserLogout", req, &resp, "failed to logout: ");
    if (!st.ok()) return st;
    inst.conf.SetToken("", "");
    if (Status w = inst.conf.WriteToConf(inst.env.token_path); !w.ok()) {
      inst.env.out.write("failed to write config: " + w.message() + "\n");
    }
    inst.env.out.write("Logout successful\n");
    return {};
  };
}

void add_user_info(cli::Command& parent, Instance& inst) {
  cli::Command& cmd = parent.add("info", "Get current user info");
  cmd.example = "permitctl user info";
  cmd.action = [&inst](cli::Command&, const cli::Args&) -> Status {
    license::Empty req;
    license::User::UserInfoResponse r;
    Status st = authed_call(inst, "GetUserInfo", req, &r, "failed to get user info: ");
    if (!st.ok()) return st;
    inst.env.out.write("ID: " + r.id() + "\nUsername: " + r.username() + "\nEmail: " + r.email() +
                       "\nRole: " + std::to_string(r.user_role()) + "\nReal Name: " +
                       r.real_name() + "\nPhone Number: " + r.phone_number() +
                       "\nCreate Time: " + r.create_time() + "\n");
    return {};
  };
}

void add_user_password_change(cli::Command& parent, Instance& inst) {
  struct Options {
    std::string oldPassword, newPassword;
  };
  auto o = std::make_shared<Options>();
  cli::Command& cmd = parent.add("change", "Change password");
  cmd.example = "permitctl user password change --oldPassword xxx --newPassword xxx";
  cli::string_flag(cmd, "oldPassword", &o->oldPassword, "Old password").required = true;
  cli::string_flag(cmd, "newPassword", &o->newPassword, "New password").required = true;
  cmd.action = [&inst, o](cli::Command&, const cli::Args&) -> Status {
    license::User::ChangePasswordRequest req;
    req.set_old_password(o->oldPassword);
    req.set_new_password(o->newPassword);
    license::Empty resp;
    Status st =
        authed_call(inst, "ChangeUserPassword", req, &resp, "failed to change password: ");
    if (!st.ok()) return st;
    inst.env.out.write("Password changed successfully\n");
    return {};
  };
}

void add_user_password_reset(cli::Command& parent, Instance& inst) {
  struct Options {
    std::string accountID, newPassword;
  };
  auto o = std::make_shared<Options>();
  cli::Command& cmd = parent.add("reset", "Reset user password (Admin only)");
  cmd.example = "permitctl user password reset --accountID xxx --newPassword xxx";
  cli::string_flag(cmd, "accountID", &o->accountID, "Account ID").required = true;
  cli::string_flag(cmd, "newPassword", &o->newPassword, "New password").required = true;
  cmd.action = [&inst, o](cli::Command&, const cli::Args&) -> Status {
    license::User::AdminUser::PasswordResetRequest req;
    req.set_id(o->accountID);
    req.set_password(o->newPassword);
    license::Empty resp;
    Status st =
        authed_call(inst, "AdminUserResetPassword", req, &resp, "failed to reset password: ");
    if (!st.ok()) return st;
    inst.env.out.write("Password reset successfully\n");
    return {};
  };
}
