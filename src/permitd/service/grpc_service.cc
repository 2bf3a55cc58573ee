/*
 * Translates gRPC calls into calls on state_ and the results back into response messages. A
 * handler that takes fields first passes its strings to check_fields and returns at once if one is
 * refused; then it hands plain values, and mostly the caller's authorization, to state_. The
 * result goes through answer, which either makes an error status or lets a small function fill the
 * response. The handlers make no decision about rights themselves: they pass the authorization on.
 * EmailSendCode alone also writes to log_.
 */
#include "permitd/service/grpc_service.h"

#include "permitd/base/request_fields.h"

namespace permitd {
namespace {

// Returns the raw value of the "authorization" metadata entry, without taking it apart. A call
// without the entry gives nullopt and not an error here, so the refusal is left to the state
// method that receives it. gRPC metadata keys are lower case, which is why the lookup is too. The
// value is not terminated by a zero, so its size has to be passed along.
Authorization authorization_of(const grpc::ServerContext* ctx) {
  const auto& md = ctx->client_metadata();
  auto it = md.find("authorization");
  if (it == md.end()) return std::nullopt;
  return std::string(it->second.data(), it->second.size());
}

// The four parameters have the same type, so a swapped pair would still compile; keep the calls in
// this order. The real name, phone number and country code stay at their defaults, and
// CreateRegularUser sets them afterwards.
NewAccount account_of(const std::string& username, const std::string& password,
                      const std::string& email, const std::string& email_code) {
  NewAccount a;
  a.username = username;
  a.password = password;
  a.email = email;
  a.email_code = email_code;
  return a;
}

// Copies whichever kind of limits the license holds. get_if returns null for a kind that is not
// held, so at most one branch runs, and with neither kind no submessage is made. The mutable_
// calls create the submessage, so limits of 0 still reach the client as present.
void fill_limits(const CustomLimits& limits, license::License::LicenseDetail* d) {
  if (auto* t = std::get_if<TarvoLimits>(&limits)) {
    d->mutable_tarvo()->set_tarvo_max_service_nodes(t->max_service_nodes);
    d->mutable_tarvo()->set_tarvo_max_clients(t->max_clients);
  } else if (auto* m = std::get_if<MorvaneLimits>(&limits)) {
    d->mutable_morvane()->set_morv_max_monitoring_clients(m->max_monitoring_clients);
  }
}

// A template because two unrelated message types have these same setters: an entry of the user
// list and the answer of GetUserInfo.
template <class Msg>
void fill_user(const UserInfo& u, Msg* m) {
  m->set_id(u.id);
  m->set_email(u.email);
  m->set_username(u.username);
  m->set_user_role(u.role);
  m->set_create_time(u.create_time);
  m->set_real_name(u.real_name);
  m->set_phone_number(u.phone_number);
}

// The bounds of the kinds of field requests carry.
Field name(std::string_view label, const std::string& v) { return {label, v, kMaxNameBytes, true}; }
// The label is what names the field to check_fields; the byte limit is fixed here, so every call
// that carries an address gets the same one.
Field email(const std::string& v) { return {"e-mail address", v, kMaxEmailBytes, true}; }
Field word(std::string_view label, const std::string& v) { return {label, v, kMaxKeyBytes, true}; }
// Passwords differ from the other kinds in the last flag as well as in the limit. Build password
// fields with this helper, as one made with word or name would get the wrong flag.
Field password(std::string_view label, const std::string& v) {
  return {label, v, kMaxPasswordBytes, false};
}
// A license key is bounded like any other word, so changing kMaxKeyBytes also moves the limit for
// ids, codes and filters.
Field license_key(const std::string& v) { return word("license key", v); }

}  // namespace

// The common end of the handlers. On failure fill is not called, so the response stays as it was;
// on success fill runs before this returns, which is why the handlers' lambdas can capture the
// resp pointer. Defined ahead of the handlers, which instantiate it for their own result types.
template <class T, class Fill>
grpc::Status LicenseService::answer(const Outcome<T>& outcome, Fill fill) {
  // The call's log line is written by the server's interceptor.
  if (!outcome.ok()) {
    const Failure& f = outcome.error();
    // The cast works because Code uses the gRPC numbers: kNotFound is 5 and arrives as NOT_FOUND.
    // A new code must keep to that numbering.
    return grpc::Status(static_cast<grpc::StatusCode>(f.code), f.message);
  }
  fill(outcome.value());
  return grpc::Status::OK;
}

// Takes no authorization, so a client can ask before anyone has an account. There is no failure to
// report, so a plain Done goes through answer to get the OK status.
grpc::Status LicenseService::CheckIsNeedGuide(Ctx*, const license::Empty*,
                                              license::Guide::CheckResponse* resp) {
  resp->set_need_guide(state_.need_guide());
  return answer(Outcome<Done>(Done{}));
}

// The fields are the same as for CreateAdminUser, but no authorization is passed on:
// setup_first_admin has just the account to go by.
grpc::Status LicenseService::AdminUserGuide(Ctx*, const license::Guide::AdminUserGuideRequest* req,
                                            license::Empty*) {
  if (auto bad =
          check_fields({name("user name", req->username()), password("password", req->password()),
                        email(req->email()), word("verification code", req->email_code())});
      !bad.ok())
    return answer(bad);
  return answer(state_.setup_first_admin(
      account_of(req->username(), req->password(), req->email(), req->email_code())));
}

// The name and password stand in for an authorization here; the tokens returned are what later
// calls build on.
grpc::Status LicenseService::UserLogin(Ctx*, const license::User::LoginRequest* req,
                                       license::User::LoginResponse* resp) {
  if (auto bad =
          check_fields({name("user name", req->username()), password("password", req->password())});
      !bad.ok())
    return answer(bad);
  // The role is sent along with the tokens, unlike in RefreshUserToken, which returns the tokens
  // alone.
  return answer(state_.login(req->username(), req->password()), [resp](const TokenPair& p) {
    resp->set_access_token(p.access_token);
    resp->set_refresh_token(p.refresh_token);
    resp->set_user_role(p.role);
  });
}

// The request is empty, so there is nothing to check and the authorization alone tells whose
// session is meant.
grpc::Status LicenseService::UserLogout(Ctx* ctx, const license::Empty*, license::Empty*) {
  return answer(state_.logout(authorization_of(ctx)));
}

grpc::Status LicenseService::ChangeUserPassword(Ctx* ctx,
                                                const license::User::ChangePasswordRequest* req,
                                                license::Empty*) {
  if (auto bad = check_fields({password("old password", req->old_password()),
                               password("new password", req->new_password())});
      !bad.ok())
    return answer(bad);
  // Old password first, then new: both are strings, so the compiler would not notice a swap.
  return answer(
      state_.change_password(authorization_of(ctx), req->old_password(), req->new_password()));
}

// Needs two tokens: the one in the call's metadata and the refresh token in the request. The
// response has the request's type, but its tokens come from the new pair and not from req.
grpc::Status LicenseService::RefreshUserToken(Ctx* ctx, const license::Common::User_Token* req,
                                              license::Common::User_Token* resp) {
  // Tokens have a limit of their own, so this field is written out instead of using word.
  if (auto bad = check_fields({{"refresh token", req->refresh_token(), kMaxTokenBytes, true}});
      !bad.ok())
    return answer(bad);
  return answer(state_.refresh(authorization_of(ctx), req->refresh_token()),
                [resp](const TokenPair& p) {
                  resp->set_access_token(p.access_token);
                  resp->set_refresh_token(p.refresh_token);
                });
}

// The fields are checked before the authorization is looked at, so a call with a bad field and no
// token is answered with the field's failure. The same holds for the other handlers that check
// fields.
grpc::Status LicenseService::CreateAdminUser(Ctx* ctx,
                                             const license::User::AdminUser::CreateRequest* req,
                                             license::Empty*) {
  if (auto bad =
          check_fields({name("user name", req->username()), password("password", req->password()),
                        email(req->email()), word("verification code", req->email_code())});
      !bad.ok())
    return answer(bad);
  return answer(state_.create_admin(
      authorization_of(ctx),
      account_of(req->username(), req->password(), req->email(), req->email_code())));
}

// The id is the target of the call; the caller is known from the authorization alone.
grpc::Status LicenseService::DeleteRegularUser(Ctx* ctx, const license::User::ID* req,
                                               license::Empty*) {
  if (auto bad = check_fields({word("user id", req->id())}); !bad.ok()) return answer(bad);
  return answer(state_.delete_regular_user(authorization_of(ctx), req->id()));
}

// Takes the new password without the old one, unlike ChangeUserPassword, and names the account by
// id.
grpc::Status LicenseService::AdminUserResetPassword(
    Ctx* ctx, const license::User::AdminUser::PasswordResetRequest* req, license::Empty*) {
  if (auto bad = check_fields({word("user id", req->id()), password("password", req->password())});
      !bad.ok())
    return answer(bad);
  return answer(state_.reset_password(authorization_of(ctx), req->id(), req->password()));
}

grpc::Status LicenseService::CreateRegularUser(Ctx* ctx,
                                               const license::User::RegularUser::CreateRequest* req,
                                               license::Empty*) {
  if (auto bad = check_fields(
          {name("user name", req->username()), password("password", req->password()),
           email(req->email()), word("verification code", req->email_code()),
           name("real name", req->real_name()), name("phone number", req->phone_number()),
           word("country code", req->country_code())});
      !bad.ok())
    return answer(bad);
  // account_of covers what all accounts share; the three fields that only a regular user's request
  // carries are added before the account is handed over.
  NewAccount a = account_of(req->username(), req->password(), req->email(), req->email_code());
  a.real_name = req->real_name();
  a.phone_number = req->phone_number();
  a.country_code = req->country_code();
  return answer(state_.create_regular_user(authorization_of(ctx), a));
}

// Only the name filter is checked here; page and page_size go to the state as the client sent
// them, so their range is the state's concern.
grpc::Status LicenseService::GetRegularUserList(
    Ctx* ctx, const license::User::RegularUser::ListFilterRequest* req,
    license::User::RegularUser::ListFilterResponse* resp) {
  if (auto bad = check_fields({name("name filter", req->filter_name())}); !bad.ok())
    return answer(bad);
  UserQuery q{req->page(), req->page_size(), req->filter_name()};
  return answer(state_.list_regular_users(authorization_of(ctx), q),
                [resp](const Page<UserInfo>& page) {
                  // The page number and size come from the result and not from the request, so the
                  // client sees the values that were really used.
                  resp->set_total(page.total);
                  resp->set_page(page.page);
                  resp->set_page_size(page.page_size);
                  // add_data appends an entry and returns it for filling, so the order of the page
                  // is kept.
                  for (const auto& u : page.items) fill_user(u, resp->add_data());
                });
}

// Has no id in the request: the account described is found from the authorization.
grpc::Status LicenseService::GetUserInfo(Ctx* ctx, const license::Empty*,
                                         license::User::UserInfoResponse* resp) {
  return answer(state_.user_info(authorization_of(ctx)),
                [resp](const UserInfo& u) { fill_user(u, resp); });
}

grpc::Status LicenseService::UpdateRegularUserInfo(
    Ctx* ctx, const license::User::RegularUser::UpdateInfoRequest* req, license::Empty*) {
  if (auto bad = check_fields({word("user id", req->id()), name("real name", req->real_name()),
                               name("phone number", req->phone_number()),
                               word("country code", req->country_code())});
      !bad.ok())
    return answer(bad);
  // Filled by position, so these four must stay in the order in which UserUpdate declares its
  // members.
  UserUpdate u{req->id(), req->real_name(), req->phone_number(), req->country_code()};
  return answer(state_.update_regular_user(authorization_of(ctx), u));
}

grpc::Status LicenseService::CreateLicense(Ctx* ctx, const license::License::CreateRequest* req,
                                           license::Empty*) {
  // Only the strings are bounded here. The period length and the limits are numbers and go on
  // unchecked.
  if (auto bad = check_fields({word("application", req->application()),
                               word("license type", req->license_type()),
                               word("period unit", req->period_unit()),
                               {"device id", req->device_id(), kMaxDeviceIdBytes, true}});
      !bad.ok())
    return answer(bad);
  LicenseRequest r;
  r.application = req->application();
  r.license_type = req->license_type();
  r.period_unit = req->period_unit();
  r.period_length = req->period_length();
  r.device_id = req->device_id();
  // Which limits apply follows from the submessage that is present, not from the application name;
  // the two are not compared here. With neither present, limits keeps its default, and fill_limits
  // later sends none for it.
  if (req->has_tarvo())
    r.limits =
        TarvoLimits{req->tarvo().tarvo_max_service_nodes(), req->tarvo().tarvo_max_clients()};
  else if (req->has_morvane())
    r.limits = MorvaneLimits{req->morvane().morv_max_monitoring_clients()};
  return answer(state_.create_license(authorization_of(ctx), r));
}

grpc::Status LicenseService::GetLicenseList(Ctx* ctx,
                                            const license::License::ListFilterRequest* req,
                                            license::License::ListFilterResponse* resp) {
  if (auto bad = check_fields(
          {word("license type", req->license_type()), word("application", req->application()),
           name("creator", req->creator_user()), word("status", req->status())});
      !bad.ok())
    return answer(bad);
  // Filled by position, with four strings in a row. The order is license type, application,
  // creator, status, as in the check above; swapping two would compile and filter by the wrong
  // field.
  LicenseQuery q{req->page(),        req->page_size(),    req->license_type(),
                 req->application(), req->creator_user(), req->status()};
  return answer(state_.list_licenses(authorization_of(ctx), q), [resp](const Page<License>& page) {
    resp->set_total(page.total);
    resp->set_page(page.page);
    resp->set_page_size(page.page_size);
    // Each license becomes one entry, in the order of the page. The pointer from add_licenses
    // belongs to the response, so nothing is freed here.
    for (const License& l : page.items) {
      auto* d = resp->add_licenses();
      d->set_license_key(l.license_key);
      d->set_application(l.application);
      d->set_license_type(l.license_type);
      d->set_create_time(l.create_time);
      d->set_period_unit(l.period_unit);
      d->set_period_length(l.period_length);
      d->set_expiration_time(l.expiration_time);
      d->set_creator_user(l.creator_user);
      d->set_creator_email(l.creator_email);
      d->set_device_id(l.device_id);
      d->set_status(l.status);
      // Comes through a helper because the limits are a choice of kinds, unlike the plain fields
      // above.
      fill_limits(l.limits, d);
    }
  });
}

// This and the next two handlers take the same request and differ only in the state method called,
// so a change to the check of one belongs in all three.
grpc::Status LicenseService::DeleteLicense(Ctx* ctx, const license::License::LicenseKey* req,
                                           license::Empty*) {
  if (auto bad = check_fields({license_key(req->license_key())}); !bad.ok()) return answer(bad);
  return answer(state_.delete_license(authorization_of(ctx), req->license_key()));
}

grpc::Status LicenseService::InvalidateLicense(Ctx* ctx, const license::License::LicenseKey* req,
                                               license::Empty*) {
  if (auto bad = check_fields({license_key(req->license_key())}); !bad.ok()) return answer(bad);
  return answer(state_.invalidate_license(authorization_of(ctx), req->license_key()));
}

grpc::Status LicenseService::RestoreLicense(Ctx* ctx, const license::License::LicenseKey* req,
                                            license::Empty*) {
  if (auto bad = check_fields({license_key(req->license_key())}); !bad.ok()) return answer(bad);
  return answer(state_.restore_license(authorization_of(ctx), req->license_key()));
}

grpc::Status LicenseService::ExportLicense(Ctx* ctx, const license::License::LicenseKey* req,
                                           license::License::ExportResponse* resp) {
  if (auto bad = check_fields({license_key(req->license_key())}); !bad.ok()) return answer(bad);
  // The content and its type are copied into the response; the path is passed on as text, and no
  // file is opened here.
  return answer(state_.export_license(authorization_of(ctx), req->license_key()),
                [resp](const ExportedLicense& e) {
                  resp->set_content(e.content);
                  resp->set_mime_type(e.mime_type);
                  resp->set_file_path(e.file_path);
                });
}

grpc::Status LicenseService::GetLicenseDefaultConfig(
    Ctx* ctx, const license::License::DefaultConfigRequest* req,
    license::License::DefaultConfigResponse* resp) {
  if (auto bad = check_fields({word("application", req->application())}); !bad.ok())
    return answer(bad);
  // The result is a list of applications, each with its periods and custom fields, and is copied
  // level by level. An empty list gives an OK status with no applications.
  return answer(state_.default_config(authorization_of(ctx), req->application()),
                [resp](const std::vector<ApplicationDefaults>& apps) {
                  for (const auto& a : apps) {
                    auto* c = resp->add_applications();
                    c->set_application(a.application);
                    // Created even when an application has no periods, so the client finds the
                    // submessage in each entry.
                    auto* p = c->mutable_license_periods();
                    for (int32_t v : a.periods.day) p->add_day(v);
                    for (int32_t v : a.periods.month) p->add_month(v);
                    for (int32_t v : a.periods.year) p->add_year(v);
                    // Set apart from the three lists, because an unlimited license has no length
                    // to list.
                    p->set_unlimited(a.periods.unlimited);
                    for (const auto& f : a.custom_fields) {
                      auto* cf = c->add_custom_fields();
                      cf->set_field_en_name(f.en_name);
                      cf->set_field_cn_name(f.cn_name);
                      cf->set_field_key(f.key);
                      cf->set_field_default_value(f.default_value);
                      cf->set_field_type(f.type);
                      cf->set_field_component_type(f.component_type);
                      cf->set_disabled(f.disabled);
                      // The range is a repeated field too, so an empty one adds nothing and the
                      // client sees no range.
                      for (int32_t v : f.range) cf->add_field_range(v);
                      cf->set_field_unit_cn(f.unit_cn);
                      cf->set_field_unit_en(f.unit_en);
                    }
                  }
                });
}

grpc::Status LicenseService::EmailSendCode(Ctx* ctx, const license::Common::Email::SendRequest* req,
                                           license::Common::Email::SendResponse*) {
  if (auto bad = check_fields({email(req->email())}); !bad.ok()) return answer(bad);
  // Kept in a variable, since the result is used twice: the code goes to the log on success, and
  // the status goes to the caller either way. A refused request writes no code line.
  auto code = state_.send_code(authorization_of(ctx), req->email());
  // The code is shown on the service's own output in place of a mail; the
  // response leaves it out, so the caller still has to read it from there.
  if (code.ok()) log_.code_line(code_line(req->email(), code.value()));
  // No fill function is given, so the code held in the result does not reach the response.
  return answer(code);
}

}  // namespace permitd
