#pragma once
// Writes the log line of every call, whatever service answers it, from one
// place: a gRPC server interceptor sees each call arrive and its status
// leave, so the handlers need not log at all.

#include <grpcpp/support/server_interceptor.h>

#include <functional>
#include <string>
#include <string_view>

#include "permitd/service/request_log.h"
#include "permitd/state/service_state.h"

namespace permitd {

struct CallLogSources {
  // The client's address for gRPC's peer text; "-" when unknown.
  std::function<std::string(std::string_view peer)> peer_of;
  // The account a call's authorization belongs to; empty when it is not a
  // valid token.
  std::function<std::string(const Authorization&)> user_of;
};

class CallLogInterceptorFactory final
    : public grpc::experimental::ServerInterceptorFactoryInterface {
 public:
  // `log` must outlive the server.
  CallLogInterceptorFactory(LineLog& log, CallLogSources sources)
      : log_(log), sources_(std::move(sources)) {}
  grpc::experimental::Interceptor* CreateServerInterceptor(
      grpc::experimental::ServerRpcInfo* info) override;

 private:
  LineLog& log_;
  CallLogSources sources_;
};

// "GetLicenseList" for "/license.LicenseManager/GetLicenseList"; the path
// without its leading slash for other services ("grpc.health.v1.Health/Check").
std::string logged_method(std::string_view path);

}  // namespace permitd
