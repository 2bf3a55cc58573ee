/*
 * Follows one call from arrival to status. The object notes a start time when it is built,
 * resolves the account once the initial metadata is in, and writes a single record when the status
 * is about to go out. The account name waits in the object between those two hooks; if none was
 * found, the record shows "-".
 */
#include "permitd/service/request_log_interceptor.h"

#include <grpcpp/server_context.h>

#include <chrono>

namespace permitd {
namespace {

using grpc::experimental::InterceptionHookPoints;

class CallLogInterceptor final : public grpc::experimental::Interceptor {
 public:
  CallLogInterceptor(LineLog& log, const CallLogSources& sources,
                     grpc::experimental::ServerRpcInfo* info)
      : log_(log), sources_(sources), info_(info), start_(std::chrono::steady_clock::now()) {}

  void Intercept(grpc::experimental::InterceptorBatchMethods* methods) override {
    if (methods->QueryInterceptionHookPoint(InterceptionHookPoints::POST_RECV_INITIAL_METADATA)) {
      // Read before the handler runs, so that a logout still shows whose
      // token it ended.
      const auto* md = methods->GetRecvInitialMetadata();
      auto it = md->find("authorization");
      if (it != md->end() && sources_.user_of)
        user_ = sources_.user_of(std::string(it->second.data(), it->second.size()));
    }
    if (methods->QueryInterceptionHookPoint(InterceptionHookPoints::PRE_SEND_STATUS)) {
      const grpc::Status status = methods->GetSendStatus();
      CallRecord call;
      call.peer = sources_.peer_of ? sources_.peer_of(info_->server_context()->peer()) : "-";
      call.method = logged_method(info_->method());
      call.user = user_.empty() ? "-" : user_;
      call.code = status.error_code();
      call.error = status.error_message();
      // A steady clock, so that setting the system time during a call cannot give a negative or
      // inflated duration.
      call.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
                    .count();
      log_.event("call", call_fields(call));
    }
    // Reached for hooks that match neither test as well; without it gRPC would hold the call here.
    methods->Proceed();
  }

 private:
  LineLog& log_;
  // Refers to the factory's own member, so the factory must outlive the interceptors it makes.
  const CallLogSources& sources_;
  grpc::experimental::ServerRpcInfo* info_;
  const std::chrono::steady_clock::time_point start_;
  std::string user_;
};

}  // namespace

grpc::experimental::Interceptor* CallLogInterceptorFactory::CreateServerInterceptor(
    grpc::experimental::ServerRpcInfo* info) {
  // gRPC takes ownership of the object and deletes it with the call.
  return new CallLogInterceptor(log_, sources_, info);
}

std::string logged_method(std::string_view path) {
  constexpr std::string_view kOwn = "/license.LicenseManager/";
  if (path.starts_with(kOwn)) return std::string(path.substr(kOwn.size()));
  if (path.starts_with('/')) path.remove_prefix(1);
  return std::string(path);
}

}  // namespace permitd
