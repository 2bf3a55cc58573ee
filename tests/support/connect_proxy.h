#pragma once
// A stand-in HTTP proxy that records the request head of every connection
// made to it ("CONNECT host:port HTTP/1.1" and its header lines) and refuses
// each one with "403 Forbidden", or, made with a port, opens each tunnel to
// that port on 127.0.0.1 whatever was asked. It listens on 127.0.0.1 at a
// port of its own choosing.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ConnectProxy {
 public:
  // A failure to listen is a test failure; url() is then empty.
  explicit ConnectProxy(int tunnel_port = 0);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  const std::string& url() const { return url_; }  // "http://127.0.0.1:<port>"
  std::vector<std::string> request_lines() const;
  std::vector<std::string> request_heads() const;

 private:
  void serve();
  void answer(int fd);
  void tunnel(int client);

  int listen_fd_ = -1;
  int stop_[2] = {-1, -1};
  std::string url_;
  mutable std::mutex mu_;
  std::vector<std::string> heads_;
  int tunnel_port_;
  std::vector<std::thread> tunnels_;
  std::thread thread_;
};
