#pragma once
// A listening socket on 127.0.0.1 that never accepts: pointing the program's
// configured address at it shows whether the program tried to reach the
// service at all. The kernel completes a client's handshake on its own, so
// any attempt leaves a connection waiting in the queue.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace e2e {

class ListenProbe {
 public:
  ListenProbe() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~ListenProbe() {
    if (fd_ >= 0) ::close(fd_);
  }
  ListenProbe(const ListenProbe&) = delete;
  ListenProbe& operator=(const ListenProbe&) = delete;

  bool ok() const { return port_ != 0; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  // True when something has connected since the probe was made.
  bool contacted() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace e2e
