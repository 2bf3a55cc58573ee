/*
 * Declares the class that plugs into the generated LicenseManager service: gRPC hands each
 * override a context, a request it may only read and a response to fill, and the returned status
 * decides whether the caller sees that response. The class keeps no data of its own beyond
 * references to a ServiceState and a LineLog, so everything that lasts between calls lives in
 * those two. Outcomes from the state become statuses through the private answer() overloads.
 */
#pragma once
// The gRPC face of the service: turns each procedure's request message into
// a call on ServiceState, its answer into the response message or an error
// status, and writes one log line per request.

#include "permitd/service/request_log.h"
#include "permitd/state/service_state.h"
#include "proto/license/license.grpc.pb.h"

namespace permitd {

// A procedure of the generated base that has no override here answers UNIMPLEMENTED. The handlers
// are synchronous, so gRPC may run several at once on different threads over the same state and
// log.
class LicenseService final : public license::LicenseManager::Service {
 public:
  // Both arguments are kept by reference and must outlive the service.
  LicenseService(ServiceState& state, LineLog& log) : state_(state), log_(log) {}

  using Ctx = grpc::ServerContext;
  grpc::Status CheckIsNeedGuide(Ctx*, const license::Empty*,
                                license::Guide::CheckResponse*) override;
  // Needs a code obtained through EmailSendCode for the same address; after it succeeds,
  // CheckIsNeedGuide answers false.
  grpc::Status AdminUserGuide(Ctx*, const license::Guide::AdminUserGuideRequest*,
                              license::Empty*) override;
  grpc::Status UserLogin(Ctx*, const license::User::LoginRequest*,
                         license::User::LoginResponse*) override;
  grpc::Status UserLogout(Ctx*, const license::Empty*, license::Empty*) override;
  grpc::Status ChangeUserPassword(Ctx*, const license::User::ChangePasswordRequest*,
                                  license::Empty*) override;
  grpc::Status RefreshUserToken(Ctx*, const license::Common::User_Token*,
                                license::Common::User_Token*) override;
  grpc::Status CreateAdminUser(Ctx*, const license::User::AdminUser::CreateRequest*,
                               license::Empty*) override;
  grpc::Status DeleteRegularUser(Ctx*, const license::User::ID*, license::Empty*) override;
  grpc::Status AdminUserResetPassword(Ctx*, const license::User::AdminUser::PasswordResetRequest*,
                                      license::Empty*) override;
  grpc::Status CreateRegularUser(Ctx*, const license::User::RegularUser::CreateRequest*,
                                 license::Empty*) override;
  grpc::Status GetRegularUserList(Ctx*, const license::User::RegularUser::ListFilterRequest*,
                                  license::User::RegularUser::ListFilterResponse*) override;
  grpc::Status GetUserInfo(Ctx*, const license::Empty*, license::User::UserInfoResponse*) override;
  grpc::Status UpdateRegularUserInfo(Ctx*, const license::User::RegularUser::UpdateInfoRequest*,
                                     license::Empty*) override;
  // An empty custom-fields member still counts as given: a tarvo member sent for application
  // morvane is refused with INVALID_ARGUMENT.
  grpc::Status CreateLicense(Ctx*, const license::License::CreateRequest*,
                             license::Empty*) override;
  // An empty request is valid and gets page 1 with a page size of 10.
  grpc::Status GetLicenseList(Ctx*, const license::License::ListFilterRequest*,
                              license::License::ListFilterResponse*) override;
  grpc::Status DeleteLicense(Ctx*, const license::License::LicenseKey*, license::Empty*) override;
  grpc::Status InvalidateLicense(Ctx*, const license::License::LicenseKey*,
                                 license::Empty*) override;
  grpc::Status RestoreLicense(Ctx*, const license::License::LicenseKey*, license::Empty*) override;
  grpc::Status ExportLicense(Ctx*, const license::License::LicenseKey*,
                             license::License::ExportResponse*) override;
  grpc::Status GetLicenseDefaultConfig(Ctx*, const license::License::DefaultConfigRequest*,
                                       license::License::DefaultConfigResponse*) override;
  // The response's code stays empty; the code itself is read from the log's event=code line.
  grpc::Status EmailSendCode(Ctx*, const license::Common::Email::SendRequest*,
                             license::Common::Email::SendResponse*) override;

 private:
  // The status to answer with (the interceptor logs it); `fill` writes a
  // successful value into the response.
  template <class T, class Fill>
  grpc::Status answer(const Outcome<T>& outcome, Fill fill);
  // For calls whose response is Empty: success has nothing to copy, so the fill does nothing.
  template <class T>
  grpc::Status answer(const Outcome<T>& outcome) {
    return answer(outcome, [](const T&) {});
  }

  ServiceState& state_;
  LineLog& log_;
};

}  // namespace permitd
