#pragma once
// Starting the gRPC server for a listen address.

#include <grpcpp/grpcpp.h>
#include <grpcpp/support/server_interceptor.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "permitd/transport/guard_limits.h"
#include "permitd/transport/listener.h"
#include "permitd/transport/relay.h"
#include "util/result.h"

namespace permitd {

// Threads the server may run calls on, whatever the number of connections:
// calls beyond them are refused with ResourceExhausted, so that a flood of
// calls cannot make thousands of threads. Kept well above one connection's
// streams, since a server that reaches it can stall for a while.
inline constexpr int kMaxServerThreads = 160;
// The largest request accepted. Every field has a far smaller bound; this
// keeps a huge message from being read at all.
inline constexpr int kMaxRequestBytes = 64 * 1024;

// A connection with no call for this long is closed (--idle-timeout).
inline constexpr std::chrono::seconds kDefaultIdleTimeout{300};
// A client may PING at most this often while it has no call (more often
// counts a strike against it), and after this many strikes it is sent away.
inline constexpr std::chrono::minutes kMinPingInterval{5};
inline constexpr int kMaxPingStrikes = 2;

struct TransportLimits {
  ListenerLimits listener;
  GuardLimits guard;
  std::chrono::seconds idle_timeout = kDefaultIdleTimeout;
  // Each connection through the relay and its guard (see relay.h); off
  // only to measure what the guard costs.
  bool guarded = true;
};

struct RunningServer {
  // Declared first so that it goes last: the server's connections end in
  // it.
  std::unique_ptr<Relay> relay;
  std::unique_ptr<grpc::Server> server;
  std::unique_ptr<Listener> listener;
  std::string address;  // the listen address with the port actually bound
  // False when the C library's heap refused the settings that keep freed
  // memory for the calls to come (see heap_return.h): the service still
  // works, its large replies only fault their pages in more often.
  bool heap_kept = true;

  // Stops accepting, then lets calls still running finish for `grace`.
  void stop(std::chrono::milliseconds grace);
};

using Interceptors =
    std::vector<std::unique_ptr<grpc::experimental::ServerInterceptorFactoryInterface>>;

// Listens on `listen` without transport security and serves `service`,
// which must outlive the server, beside gRPC's health and reflection
// services. Connections' addresses go to `peers` (when given), which must
// outlive the server too; `interceptors` see every call.
Result<RunningServer> start_server(const std::string& listen, grpc::Service* service,
                                   const TransportLimits& limits = {},
                                   PeerDirectory* peers = nullptr, Interceptors interceptors = {});

// `listen` with its port (the text after the last colon) replaced by `port`.
std::string with_port(std::string_view listen, int port);

}  // namespace permitd
