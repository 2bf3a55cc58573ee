#include "support/connect_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

ConnectProxy::ConnectProxy() {
  if (::pipe2(stop_, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "connect proxy: pipe";
    return;
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ADD_FAILURE() << "connect proxy: cannot listen on 127.0.0.1";
    return;
  }
  url_ = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  thread_ = std::thread([this] { serve(); });
}

ConnectProxy::~ConnectProxy() {
  if (stop_[1] >= 0) {
    char c = 0;
    ssize_t ignored = ::write(stop_[1], &c, 1);
    (void)ignored;
  }
  if (thread_.joinable()) thread_.join();
  for (int fd : {listen_fd_, stop_[0], stop_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::vector<std::string> ConnectProxy::request_lines() const {
  std::lock_guard lock(mu_);
  return lines_;
}

void ConnectProxy::serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) answer(fd);
  }
}

// Reads the request head (up to the empty line, or what comes within a
// second), records its first line and refuses the tunnel.
void ConnectProxy::answer(int fd) {
  std::string head;
  char buf[512];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) break;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  {
    std::lock_guard lock(mu_);
    lines_.push_back(head.substr(0, head.find("\r\n")));
  }
  const std::string_view refusal = "HTTP/1.0 403 Forbidden\r\n\r\n";
  ssize_t ignored = ::write(fd, refusal.data(), refusal.size());
  (void)ignored;
  ::close(fd);
}
