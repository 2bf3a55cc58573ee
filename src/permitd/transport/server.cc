#include "permitd/transport/server.h"

#include <grpcpp/ext/proto_server_reflection_plugin.h>
#include <grpcpp/health_check_service_interface.h>
#include <grpcpp/resource_quota.h>

#include "permitd/transport/heap_return.h"

namespace permitd {

Result<RunningServer> start_server(const std::string& listen, grpc::Service* service,
                                   const TransportLimits& limits, PeerDirectory* peers,
                                   Interceptors interceptors) {
  auto listener = Listener::open(listen, limits.listener);
  if (!listener.ok()) return listener.error();
  std::unique_ptr<Relay> relay;
  bool heap_kept = true;
  if (limits.guarded) {
    // The relay hands back what a crowd took; otherwise the heap keeps what
    // calls free for the calls to come (see heap_return.h).
    heap_kept = keep_freed_memory();
    auto started = Relay::start(limits.guard);
    if (!started.ok()) return started.error();
    relay = std::move(started.value());
  }

  grpc::ResourceQuota quota("permitd");
  quota.SetMaxThreads(kMaxServerThreads);
  grpc::ServerBuilder builder;
  builder.SetResourceQuota(quota);
  builder.SetMaxReceiveMessageSize(kMaxRequestBytes);
  builder.AddChannelArgument(GRPC_ARG_MAX_CONCURRENT_STREAMS,
                             limits.guard.max_streams_per_connection);
  builder.AddChannelArgument(GRPC_ARG_MAX_METADATA_SIZE, kMaxMetadataBytes);
  // A connection with no call for a while is closed, so that idle clients
  // do not keep descriptors for ever; a client reconnects when it calls.
  builder.AddChannelArgument(
      GRPC_ARG_MAX_CONNECTION_IDLE_MS,
      static_cast<int>(std::chrono::milliseconds(limits.idle_timeout).count()));
  builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS,
                             static_cast<int>(std::chrono::milliseconds(kMinPingInterval).count()));
  builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PING_STRIKES, kMaxPingStrikes);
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
  (*listener)->start(server.get(), peers, relay.get());
  const int port = (*listener)->port();
  return RunningServer{std::move(relay), std::move(server), std::move(listener.value()),
                       with_port(listen, port), heap_kept};
}

void RunningServer::stop(std::chrono::milliseconds grace) {
  if (listener) listener->stop();
  if (server) {
    server->Shutdown(std::chrono::system_clock::now() + grace);
    server->Wait();
  }
  if (relay) relay->stop();
}

std::string with_port(std::string_view listen, int port) {
  size_t colon = listen.rfind(':');
  std::string out(listen.substr(0, colon == std::string_view::npos ? listen.size() : colon));
  return out + ":" + std::to_string(port);
}

}  // namespace permitd
