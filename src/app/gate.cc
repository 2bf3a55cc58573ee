// The login gate: before a command talks to the service, make sure the
// service has an administrator and that an unexpired access token is cached.

#include <string>

#include "app/instance.h"
#include "app/prompt.h"
#include "app/token_freshness.h"
#include "proto/license/message.pb.h"

namespace {

// The status is only printed here. The gate still returns it, so the same message appears again in
// the command's error report.
void print_login_failure(Env& env, const Status& st) {
  // Two operands of one line: the label's own blank plus the separator.
  env.out.write("fail to login:  " + st.message() + "\n");
}

}  // namespace

// Commands are matched by name and place in the tree, where the root is the command with no
// parent. A null command is never skipped.
bool Instance::shouldSkipPreRun(const cli::Command* cmd) const {
  if (cmd == nullptr) return false;
  if (cmd->name == "help") return true;
  const cli::Command* parent = cmd->parent;
  if (cmd->name == "completion" && parent != nullptr && parent->parent == nullptr) return true;
  // The shells under the top-level completion command: for `completion bash`, the parent is
  // `completion`, its parent is the root, and the root's parent is null.
  if (parent != nullptr && parent->name == "completion" && parent->parent != nullptr &&
      parent->parent->parent == nullptr) {
    return true;
  }
  // What counts is that the flag was given, not its value, so `--help=false` skips the gate too.
  if (const cli::Flag* help = cmd->find_flag("help"); help != nullptr && help->changed) return true;
  // `user login` does its own login; gating it would ask for a login before the login.
  return cmd->name == "login" && parent != nullptr && parent->name == "user";
}

// An OK status lets the command run; any error stops it. The guide check comes before the token is
// looked at, so it costs one request on every gated run.
Status Instance::gate(cli::Command& cmd) {
  if (shouldSkipPreRun(&cmd)) return {};

  auto client = authGRPCCallInit();
  if (!client.ok()) return wrap("failed to init client: ", client.error());

  license::Empty empty;
  license::Guide::CheckResponse check;
  if (Status st = rpc::call(client.value(), "CheckIsNeedGuide", empty, &check); !st.ok()) {
    return wrap("failed to check guide status: ", st.error());
  }
  if (check.need_guide()) {
    // On success the guide leaves the new credentials in loginU and loginP, so the block below
    // logs in without prompting again.
    if (Status st = setupGuide(client.value()); !st.ok()) return st;
  }

  // With both values set, this login runs even if the cached token is still fresh. If either is
  // empty, the token decides.
  if (!loginU.empty() && !loginP.empty()) {
    Status st = loginInternal(loginU, loginP);
    if (!st.ok()) print_login_failure(env, st);
    return st;
  }

  // A token expiring at now + 1 passes; one expiring exactly now does not.
  if (token_is_fresh(conf.Token.AccessToken, env.now())) return {};

  Status st = login();
  if (!st.ok()) print_login_failure(env, st);
  return st;
}

// Creates the first administrator. The word reads report no failure: a
// failed read leaves what it read (possibly nothing) and the guide goes on;
// but an answer that is not UTF-8 could not be sent, and ends the guide.
Status Instance::setupGuide(rpc::Client& client) {
  env.out.write("Starting Setup Guide...\n");
  WordRead email_read = prompt_word(env.in, env.out, "Enter Admin Email: ");
  if (email_read.refused()) return make_error(email_read.error);
  const std::string& email = email_read.word;
  env.out.write("Email verification code is sending to:  " + email + "\n");

  // The code is requested before the remaining prompts because the next one asks for it.
  license::Common::Email::SendRequest send;
  send.set_email(email);
  license::Common::Email::SendResponse sent;
  if (Status st = rpc::call(client, "EmailSendCode", send, &sent); !st.ok()) {
    env.out.write("Failed to send code: " + st.message() + "\n");
    return st;
  }

  WordRead code = prompt_word(env.in, env.out, "Enter Email Verification Code: ");
  if (code.refused()) return make_error(code.error);
  WordRead username = prompt_word(env.in, env.out, "Enter Admin Username: ");
  if (username.refused()) return make_error(username.error);
  auto password = prompt_password(env.in, env.out, "Enter Admin Password: \n");
  if (!password.ok()) return password.error();

  license::Guide::AdminUserGuideRequest create;
  create.set_username(username.word);
  create.set_password(password.value());
  create.set_email(email);
  create.set_email_code(code.word);
  license::Empty created;
  if (Status st = rpc::call(client, "AdminUserGuide", create, &created); !st.ok()) {
    return wrap("failed to create admin user: ", st.error());
  }

  env.out.write("\nAdmin user created successfully. Proceeding to login...\n");
  loginU = username.word;
  loginP = password.value();
  return {};
}

Status Instance::login() {
  env.out.write("License Manager required user login to use\n");
  WordRead user = prompt_word(env.in, env.out, "Please Enter Your username: \n");
  // Stricter than the guide's reads: any read error, such as an empty line, ends the login before
  // the password prompt.
  if (!user.error.empty()) return make_error(user.error);
  auto password = prompt_password(env.in, env.out, "Please Enter Your password: \n");
  if (!password.ok()) return password.error();
  return loginInternal(user.word, password.value());
}

Status Instance::loginInternal(const std::string& username, const std::string& password) {
  auto client = authGRPCCallInit();
  if (!client.ok()) return wrap("grpc Call failed with error: ", client.error());

  license::User::LoginRequest req;
  req.set_username(username);
  req.set_password(password);
  license::User::LoginResponse resp;
  if (Status st = rpc::call(client.value(), "UserLogin", req, &resp); !st.ok()) return st;

  // WriteToConf is given only a path, so the pair must be set in conf first. If the write fails,
  // its error is returned even though the service accepted the login.
  conf.SetToken(resp.access_token(), resp.refresh_token());
  return conf.WriteToConf(env.token_path);
}
