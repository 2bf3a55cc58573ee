#pragma once
// A stand-in HTTP proxy that records the request line of every connection
// made to it ("CONNECT host:port HTTP/1.0") and refuses each one with
// "403 Forbidden". It listens on 127.0.0.1 at a port of its own choosing.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ConnectProxy {
 public:
  ConnectProxy();  // a failure to listen is a test failure; url() is then empty
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  const std::string& url() const { return url_; }  // "http://127.0.0.1:<port>"
  std::vector<std::string> request_lines() const;

 private:
  void serve();
  void answer(int fd);

  int listen_fd_ = -1;
  int stop_[2] = {-1, -1};
  std::string url_;
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
  std::thread thread_;
};
