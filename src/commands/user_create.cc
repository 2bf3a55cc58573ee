// Creating administrators and regular users, each with an e-mail
// verification code sent through the public client.

#include <memory>

#include "app/prompt.h"
#include "commands/user_commands.h"
#include "proto/license/message.pb.h"

namespace {

struct CreateOptions {
  std::string email, emailCode, username, password;
  std::string realName, countryCode, phoneNumber;  // regular users only
};

// The flags write through pointers into `o`, so it must live as long as the command can be parsed.
// emailCode is not required because both commands can ask for a code instead.
void add_common_flags(cli::Command& cmd, CreateOptions& o) {
  cli::string_flag(cmd, "email", &o.email, "Email").required = true;
  cli::string_flag(cmd, "emailCode", &o.emailCode,
                   "Email verification code (optional, auto-send if omitted)");
  cli::string_flag(cmd, "username", &o.username, "Username").required = true;
  cli::string_flag(cmd, "password", &o.password, "Password").required = true;
}

// Builds the public client, announces and requests a code for `email`.
Status send_code(CommandContext& ctx, const std::string& email) {
  auto pub = ctx.public_client();
  if (!pub.ok()) return wrap("failed to init public client: ", pub.error());
  // Written before the call, so when the request is refused this line is still on the output.
  ctx.out.write("Sending verification code to " + email + "...\n");
  license::Common::Email::SendRequest req;
  req.set_email(email);
  license::Common::Email::SendResponse resp;
  if (Status st = rpc::call(pub.value(), "EmailSendCode", req, &resp); !st.ok()) {
    return wrap("failed to send email code: ", st.error());
  }
  return {};
}

constexpr std::string_view kCodePrompt = "Enter email verification code: ";

}  // namespace

void add_user_create_admin(cli::Command& parent, CommandContext& ctx) {
  // The action holds a share of the options, which keeps the flags' targets alive after this
  // function returns. `ctx` is captured by reference and must outlive the command.
  auto o = std::make_shared<CreateOptions>();
  cli::Command& cmd = parent.add("admin", "Create admin user");
  cmd.example =
      "permitctl user create admin --email admin@example.com --username kelto --password xxx";
  add_common_flags(cmd, *o);
  cmd.action = [&ctx, o](cli::Command&, const cli::Args&) -> Status {
    // Made first, so that when it fails no code is sent and nothing is asked.
    auto client = ctx.authenticated_client();
    if (!client.ok()) return client.error();
    // A new code is always sent and asked for; the flag's value is used only
    // when nothing is read.
    if (Status st = send_code(ctx, o->email); !st.ok()) return st;
    // The fallback: with --emailCode F1, typing 123456 sends 123456, while an empty line sends F1.
    // With neither, an empty code goes to the service.
    std::string code = o->emailCode;
    WordRead r = prompt_word(ctx.in, ctx.out, kCodePrompt);
    // Narrower than the check on r.error in the regular command: an empty line, the end of input
    // or a second word does not stop the creation here.
    if (r.refused()) return make_error("failed to read email code: " + r.error);
    if (!r.word.empty()) code = r.word;

    license::User::AdminUser::CreateRequest req;
    req.set_email(o->email);
    req.set_email_code(code);
    req.set_username(o->username);
    req.set_password(o->password);
    license::Empty resp;
    if (Status st = rpc::call(client.value(), "CreateAdminUser", req, &resp); !st.ok()) {
      return wrap("failed to create admin user: ", st.error());
    }
    ctx.out.write("Admin user created successfully\n");
    return {};
  };
}

void add_user_create_regular(cli::Command& parent, CommandContext& ctx) {
  auto o = std::make_shared<CreateOptions>();
  cli::Command& cmd = parent.add("regular", "Create regular user");
  cmd.example =
      "permitctl user create regular --email kelto@example.com --username kelto --password xxx "
      "--realName \"kelto\" --countryCode 1 --phoneNumber 5550104477";
  add_common_flags(cmd, *o);
  cli::string_flag(cmd, "realName", &o->realName, "Real Name (Optional)");
  cli::string_flag(cmd, "countryCode", &o->countryCode, "Country Code (Optional)");
  cli::string_flag(cmd, "phoneNumber", &o->phoneNumber, "Phone Number (Optional)");
  cmd.action = [&ctx, o](cli::Command&, const cli::Args&) -> Status {
    // As for administrators, a failure here comes before any code is sent or asked for.
    auto client = ctx.authenticated_client();
    if (!client.ok()) return client.error();
    std::string code = o->emailCode;
    // An empty --emailCode counts as none. With a code given, no code is requested and standard
    // input is not read.
    if (code.empty()) {
      if (Status st = send_code(ctx, o->email); !st.ok()) return st;
      WordRead r = prompt_word(ctx.in, ctx.out, kCodePrompt);
      // Any read error ends the command, even one that comes with a word: "5 6" fails with
      // "expected newline". There is no flag value to fall back on in this branch.
      if (!r.error.empty()) return make_error("failed to read email code: " + r.error);
      code = r.word;
    }

    license::User::RegularUser::CreateRequest req;
    req.set_email(o->email);
    req.set_email_code(code);
    req.set_username(o->username);
    req.set_password(o->password);
    // Flags not given are sent as empty texts; the values are not checked here.
    req.set_real_name(o->realName);
    req.set_phone_number(o->phoneNumber);
    req.set_country_code(o->countryCode);
    license::Empty resp;
    if (Status st = rpc::call(client.value(), "CreateRegularUser", req, &resp); !st.ok()) {
      return wrap("failed to create regular user: ", st.error());
    }
    ctx.out.write("Regular user created successfully\n");
    return {};
  };
}
