#include "rpc/dial.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "util/sys_error.h"

namespace rpc {
namespace {

using Clock = std::chrono::steady_clock;

// A proxy's answer up to its blank line; no real answer comes near it.
constexpr std::size_t kMaxProxyAnswerBytes = std::size_t{16} * 1024;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

int wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return 0;
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n >= 0 || errno != EINTR) return n;
  }
}

// A connected non-blocking socket to `addr`, or an errno value.
int connect_to(const sockaddr* addr, socklen_t len, int* fd_out) {
  Fd fd(socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return errno;
  if (addr->sa_family != AF_UNIX) {
    const int one = 1;
    setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  if (connect(fd.get(), addr, len) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return errno;
    const int ready = wait_for(fd.get(), POLLOUT, Clock::now() + kConnectTimeout);
    if (ready < 0) return errno;
    if (ready == 0) return ETIMEDOUT;
    int err = 0;
    socklen_t err_len = sizeof err;
    if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &err_len) != 0) return errno;
    if (err != 0) return err;
  }
  *fd_out = fd.release();
  return 0;
}

std::string address_text(const sockaddr* addr) {
  char host[NI_MAXHOST];
  char port[NI_MAXSERV];
  if (getnameinfo(addr, addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in),
                  host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "?";
  }
  return addr->sa_family == AF_INET6 ? "ipv6:[" + std::string(host) + "]:" + port
                                     : "ipv4:" + std::string(host) + ":" + port;
}

// Tries every address `hp` stands for, in the order the resolver gives.
// `last_error` is kept across endpoints for the final message.
Result<int> connect_host(const HostPort& hp, std::string* last_error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = hp.numeric ? AI_NUMERICHOST | AI_NUMERICSERV : 0;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(hp.host.c_str(), hp.port.c_str(), &hints, &found); rc != 0) {
    const std::string why = rc == EAI_SYSTEM ? errno_text(errno) : gai_strerror(rc);
    return make_error("DNS resolution failed for " + hp.text() + ": " + why);
  }
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(found, freeaddrinfo);
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    int fd = -1;
    if (const int err = connect_to(ai->ai_addr, ai->ai_addrlen, &fd); err != 0) {
      *last_error = address_text(ai->ai_addr) + ": " + errno_text(err);
      continue;
    }
    return fd;
  }
  return make_error("failed to connect to all addresses; last error: " + *last_error);
}

Result<int> connect_unix(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const bool abstract = !path.empty() && path.front() == '\0';
  const std::string shown = abstract ? "unix-abstract:" + path.substr(1) : "unix:" + path;
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    return make_error("failed to connect to all addresses; last error: " + shown +
                      ": path too long");
  }
  std::memcpy(addr.sun_path, path.data(), path.size());
  const auto len =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 0 : 1));
  int fd = -1;
  if (const int err = connect_to(reinterpret_cast<const sockaddr*>(&addr), len, &fd); err != 0) {
    return make_error("failed to connect to all addresses; last error: " + shown + ": " +
                      errno_text(err));
  }
  return fd;
}

// Asks the proxy behind `fd` for a tunnel to `to`; what came after its
// answer belongs to the service.
Status open_tunnel(int fd, const HostPort& to, const std::string& authorization,
                   std::string* early) {
  std::string request = "CONNECT " + to.text() + " HTTP/1.1\r\nHost: " + to.text() + "\r\n";
  if (!authorization.empty()) request += "Proxy-Authorization: " + authorization + "\r\n";
  request += "\r\n";
  const Clock::time_point deadline = Clock::now() + kConnectTimeout;
  for (std::string_view left = request; !left.empty();) {
    const ssize_t n = send(fd, left.data(), left.size(), MSG_NOSIGNAL);
    if (n > 0) {
      left.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return make_error("HTTP proxy: " + errno_text(errno));
    } else if (wait_for(fd, POLLOUT, deadline) <= 0) {
      return make_error("HTTP proxy: no answer in time");
    }
  }
  std::string answer;
  size_t end = std::string::npos;
  while ((end = answer.find("\r\n\r\n")) == std::string::npos) {
    if (answer.size() > kMaxProxyAnswerBytes) return make_error("HTTP proxy: answer too long");
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      answer.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      return make_error("HTTP proxy: connection closed before an answer");
    } else if (errno != EAGAIN && errno != EINTR) {
      return make_error("HTTP proxy: " + errno_text(errno));
    } else if (wait_for(fd, POLLIN, deadline) <= 0) {
      return make_error("HTTP proxy: no answer in time");
    }
  }
  // "HTTP/1.1 200 Connection established"
  const size_t space = answer.find(' ');
  const std::string code = space == std::string::npos ? "" : answer.substr(space + 1, 3);
  if (!answer.starts_with("HTTP/1.") || code.size() != 3 || code[0] != '2') {
    return make_error("HTTP proxy returned response code " +
                      (code.find_first_not_of("0123456789") == std::string::npos ? code : "?"));
  }
  *early = answer.substr(end + 4);
  return {};
}

Result<Connection> dial_through(const HttpProxy& proxy, const std::vector<HostPort>& endpoints) {
  std::string last_error;
  for (const HostPort& to : endpoints) {
    Result<int> fd = connect_host(proxy.at, &last_error);
    if (!fd.ok()) return fd.error();
    Fd owned(fd.value());
    Connection c;
    if (Status st = open_tunnel(owned.get(), to, proxy.authorization, &c.early); !st.ok()) {
      last_error = proxy.at.text() + ": " + st.message();
      continue;
    }
    c.fd = owned.release();
    return c;
  }
  return make_error("failed to connect to all addresses; last error: " + last_error);
}

}  // namespace

Result<Connection> dial(const DialPlan& plan) {
  if (plan.unix_path) {
    Result<int> fd = connect_unix(*plan.unix_path);
    if (!fd.ok()) return fd.error();
    return Connection{fd.value(), {}};
  }
  if (plan.proxy) return dial_through(*plan.proxy, plan.endpoints);
  std::string last_error;
  Result<int> fd = make_error("no address to connect to");
  for (const HostPort& hp : plan.endpoints) {
    fd = connect_host(hp, &last_error);
    if (fd.ok()) return Connection{fd.value(), {}};
  }
  return fd.error();
}

}  // namespace rpc
