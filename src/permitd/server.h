#pragma once
// Starting the gRPC server for a listen address.

#include <grpcpp/grpcpp.h>

#include <memory>
#include <string>
#include <string_view>

#include "util/result.h"

namespace permitd {

struct RunningServer {
  std::unique_ptr<grpc::Server> server;
  std::string address;  // the listen address with the port actually bound
};

// Listens on `listen` without transport security and serves `service`,
// which must outlive the server.
Result<RunningServer> start_server(const std::string& listen, grpc::Service* service);

// `listen` with its port (the text after the last colon) replaced by `port`.
std::string with_port(std::string_view listen, int port);

}  // namespace permitd
