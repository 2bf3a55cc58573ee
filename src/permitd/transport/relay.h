#pragma once
// The relay between each client's socket and the server. The server gets
// one end of a socket pair in place of the client's socket; the relay
// passes every byte between the client and the other end, reads the HTTP/2
// frame headers as they pass (see frame_guard.h), and closes a connection
// that goes beyond its limits. One thread serves every connection through
// epoll, and each direction's bytes are held only up to a bound: a client
// that sends faster than the server reads, or does not read its replies,
// is simply not read from (or, past a time, closed).

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "permitd/transport/guard_limits.h"
#include "util/result.h"

namespace permitd {

class Relay {
 public:
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  static Result<std::unique_ptr<Relay>> start(const GuardLimits& limits);

  // Takes over the connected, non-blocking `client_fd` and gives the
  // descriptor the server is to use for it (owned by the caller from then
  // on), or -1 when no socket pair could be made (the client is closed).
  int adopt(int client_fd);

  // Connections relayed at the moment (or about to be).
  int connections() const { return connections_.load(); }

  // Stops the thread and closes every connection.
  void stop();

 private:
  Relay() = default;
  void run();

  GuardLimits limits_;
  int epoll_fd_ = -1;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex mu_;
  std::vector<std::pair<int, int>> arriving_;  // {client, relay's end}, under mu_
  std::thread thread_;
};

}  // namespace permitd
