#include "permitd/transport/server.h"

#include <grpcpp/ext/proto_server_reflection_plugin.h>
#include <grpcpp/health_check_service_interface.h>
#include <grpcpp/resource_quota.h>

namespace permitd {

Result<RunningServer> start_server(const std::string& listen, grpc::Service* service,
                                   ListenerLimits limits, PeerDirectory* peers,
                                   Interceptors interceptors) {
  auto listener = Listener::open(listen, limits);
  if (!listener.ok()) return listener.error();

  grpc::ResourceQuota quota("permitd");
  quota.SetMaxThreads(kMaxServerThreads);
  grpc::ServerBuilder builder;
  builder.SetResourceQuota(quota);
  builder.SetMaxReceiveMessageSize(kMaxRequestBytes);
  builder.AddChannelArgument(GRPC_ARG_MAX_CONCURRENT_STREAMS, kMaxStreamsPerConnection);
  // A connection with no call for a while is closed, so that idle clients
  // do not keep descriptors for ever; a client reconnects when it calls.
  builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_IDLE_MS, 5 * 60 * 1000);
  builder.RegisterService(service);
  // The standard health and reflection services, from gRPC's own
  // libraries, so that probes and generic tools work without our schema.
  // gRPC takes both as settings for every server built after these calls.
  grpc::EnableDefaultHealthCheckService(true);
  grpc::reflection::InitProtoReflectionServerBuilderPlugin();
  if (!interceptors.empty()) builder.experimental().SetInterceptorCreators(std::move(interceptors));
  // No listening port: the listener accepts and hands connections over.
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server) return make_error("cannot start the server for " + listen);
  (*listener)->start(server.get(), peers);
  const int port = (*listener)->port();
  return RunningServer{std::move(server), std::move(listener.value()), with_port(listen, port)};
}

void RunningServer::stop(std::chrono::milliseconds grace) {
  if (listener) listener->stop();
  if (server) {
    server->Shutdown(std::chrono::system_clock::now() + grace);
    server->Wait();
  }
}

std::string with_port(std::string_view listen, int port) {
  size_t colon = listen.rfind(':');
  std::string out(listen.substr(0, colon == std::string_view::npos ? listen.size() : colon));
  return out + ":" + std::to_string(port);
}

}  // namespace permitd
