#pragma once
// The listening socket of permitd, with an accepting thread of its own in
// place of gRPC's. gRPC's listener binds with SO_REUSEPORT, so that a second
// instance on the same port starts and the two share the calls, and it stops
// accepting for good after one "too many open files"; this one refuses a
// port in use, keeps the open descriptors below the limit, closes
// connections that do not open HTTP/2 in time, and hands the rest to the
// server.

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "permitd/transport/peer_directory.h"
#include "permitd/transport/relay.h"
#include "util/result.h"

namespace permitd {

struct ListenerLimits {
  // How long a connection may take to send the HTTP/2 preface and its
  // SETTINGS frame.
  std::chrono::milliseconds opening_timeout{5000};
  // Descriptors left free for everything else (the server's own files, the
  // state file, the log): connections beyond the descriptor limit less
  // these are closed as soon as they are accepted.
  int spare_descriptors = 48;
};

class Listener {
 public:
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds and listens on `address` ("host:port"; "[v6]:port"; port 0 picks
  // a free one). Fails with "cannot listen on <address>: <system reason>".
  static Result<std::unique_ptr<Listener>> open(const std::string& address,
                                                ListenerLimits limits = {});

  // The port actually bound.
  int port() const { return port_; }

  // Starts accepting for `server`, which must outlive stop(). Each
  // connection's address is recorded in `peers` (when given) as it is
  // handed over. With a `relay`, the server gets the relay's end of a
  // socket pair for each connection in place of the client's socket (and
  // each connection then takes three descriptors).
  void start(grpc::Server* server, PeerDirectory* peers = nullptr, Relay* relay = nullptr);
  // Stops accepting and closes the connections not yet handed over.
  void stop();

 private:
  Listener() = default;
  void run(grpc::Server* server);

  int listen_fd_ = -1;
  int wake_fd_ = -1;  // an eventfd that stop() signals
  int port_ = 0;
  ListenerLimits limits_;
  PeerDirectory* peers_ = nullptr;
  Relay* relay_ = nullptr;
  std::thread thread_;
};

// The number of descriptors the process has open.
int open_descriptor_count();

}  // namespace permitd
