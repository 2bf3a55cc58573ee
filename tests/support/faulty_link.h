#pragma once
// A link between the program and a service on 127.0.0.1 that misbehaves on
// cue: it relays some connections and breaks the others in a chosen way.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class Fault {
  kRelay,        // pass both directions through unchanged
  kCloseAtOnce,  // accept the connection and close it at once
  kNotHttp2,     // read the client's first bytes, answer in HTTP/1.1, close
  kCutReply,     // relay, but close both sides once `cut_after` bytes of the
                 // service's side have passed
  kGone,         // stop listening: this connection and every later one is refused
};

// Listens on 127.0.0.1. Connections are numbered as they come; the first
// `healthy` are relayed to `upstream`, every later one meets `fault`.
class FaultyLink {
 public:
  FaultyLink(const std::string& upstream, int healthy, Fault fault, size_t cut_after = 0);
  ~FaultyLink();
  FaultyLink(const FaultyLink&) = delete;
  FaultyLink& operator=(const FaultyLink&) = delete;

  bool ok() const { return port_ != 0; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int accepted() const { return accepted_; }

 private:
  void close_listener();
  int keep(int fd);
  void accept_loop();
  void serve(int client, Fault f);
  void relay(int client, int service, size_t limit);

  int upstream_port_;
  int healthy_;
  Fault fault_;
  size_t cut_after_;
  int stop_[2] = {-1, -1};
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<std::thread> workers_;
  std::vector<int> sockets_;
};
