/*
 * Builds and starts a gRPC server on one address, then reports that address with the port really
 * bound.
 */
#include "permitd/server.h"

namespace permitd {

Result<RunningServer> start_server(const std::string& listen, grpc::Service* service) {
  int port = 0;
  grpc::ServerBuilder builder;
  builder.AddListeningPort(listen, grpc::InsecureServerCredentials(), &port);
  builder.RegisterService(service);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  // Port 0 in the address asks the system for a free one; port still being 0 afterwards means that
  // nothing was bound.
  if (!server || port == 0) return make_error("cannot listen on " + listen);
  return RunningServer{std::move(server), with_port(listen, port)};
}

// For "[::]:0" and 5000 the last colon is at index 4, which gives "[::]:5000".
std::string with_port(std::string_view listen, int port) {
  size_t colon = listen.rfind(':');
  std::string out(listen.substr(0, colon == std::string_view::npos ? listen.size() : colon));
  return out + ":" + std::to_string(port);
}

}  // namespace permitd
