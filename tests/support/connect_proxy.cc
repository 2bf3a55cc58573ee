/*
 * Runs the proxy on background threads. One thread accepts connections and reads each request head
 * itself, one client at a time; an opened tunnel then gets a thread of its own that copies bytes.
 * The recorded heads are shared with the test's thread under `mu_`. A pipe ends it all: the
 * destructor writes one byte that nobody reads, so the pipe stays readable and wakes the accept
 * loop and every tunnel.
 */
#include "support/connect_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

ConnectProxy::ConnectProxy(int tunnel_port) : tunnel_port_(tunnel_port) {
  if (::pipe2(stop_, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "connect proxy: pipe";
    return;
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port in `a` is still 0, so the kernel picks a free one at bind; getsockname then writes it
  // back into `a` for the url.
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
  // The accept thread must end first: it alone adds to `tunnels_`, which may be walked without a
  // lock once it is gone. The descriptors are closed last, as the tunnels poll `stop_[0]` until
  // they end.
  if (thread_.joinable()) thread_.join();
  for (std::thread& t : tunnels_) t.join();
  for (int fd : {listen_fd_, stop_[0], stop_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::vector<std::string> ConnectProxy::request_lines() const {
  std::vector<std::string> lines;
  for (const std::string& head : request_heads())
    lines.push_back(head.substr(0, head.find("\r\n")));
  return lines;
}

std::vector<std::string> ConnectProxy::request_heads() const {
  std::lock_guard lock(mu_);
  return heads_;
}

void ConnectProxy::serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Looked at before accepting, so a stop wins over a connection that is waiting.
    if (fds[1].revents != 0) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) answer(fd);
  }
}

// Reads the request head (up to the empty line, or what comes within a
// second), records it and refuses the tunnel or opens it.
void ConnectProxy::answer(int fd) {
  std::string head;
  char buf[512];
  // The end of the head may be split over two reads, so the whole text is searched each time. The
  // one-second wait starts anew before each read.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) break;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  {
    std::lock_guard lock(mu_);
    // Drops the empty line and what follows it; a head that was cut short has no such end and is
    // kept whole. From "CONNECT a:1 HTTP/1.1\r\nHost: a\r\n\r\n" the part up to "Host: a" is
    // stored, and request_lines() later gives "CONNECT a:1 HTTP/1.1".
    heads_.push_back(head.substr(0, head.find("\r\n\r\n")));
  }
  if (tunnel_port_ != 0) {
    // From here on the tunnel's thread owns `fd` and closes it.
    tunnels_.emplace_back([this, fd] { tunnel(fd); });
    return;
  }
  const std::string_view refusal = "HTTP/1.0 403 Forbidden\r\n\r\n";
  ssize_t ignored = ::write(fd, refusal.data(), refusal.size());
  (void)ignored;
  ::close(fd);
}

// Copies both ways between `client` and the tunnel's port until either side
// closes or the proxy stops.
void ConnectProxy::tunnel(int client) {
  int service = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(tunnel_port_));
  const std::string_view opened = "HTTP/1.1 200 Connection established\r\n\r\n";
  // The 200 goes out only once the service has been reached; otherwise the client sees its
  // connection closed without a reply.
  if (service >= 0 && ::connect(service, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::write(client, opened.data(), opened.size()) == static_cast<ssize_t>(opened.size())) {
    char buf[65536];
    for (bool open = true; open;) {
      pollfd fds[3] = {{client, POLLIN, 0}, {service, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0 || fds[2].revents != 0) break;
      for (int i = 0; i < 2 && open; ++i) {
        // A hangup or an error also sets `revents`; the read then gives 0 or -1 and ends the
        // tunnel.
        if (fds[i].revents == 0) continue;
        const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        const int to = i == 0 ? service : client;
        open = n > 0 && ::write(to, buf, static_cast<size_t>(n)) == n;
      }
    }
  }
  if (service >= 0) ::close(service);
  ::close(client);
}
