#include "permitd/transport/listener.h"

#include <dirent.h>
#include <fcntl.h>
#include <grpcpp/server_posix.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "permitd/transport/connection_opening.h"

namespace permitd {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

struct PendingConnection {
  int fd;
  SteadyTime deadline;
  std::string peer;  // the client's address, for the log
};

Error listen_error(const std::string& address, int err) {
  return make_error("cannot listen on " + address + ": " + std::strerror(err));
}

// "host:port" split; the brackets of an IPv6 host removed.
bool split_address(const std::string& address, std::string& host, std::string& port) {
  size_t colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  host = address.substr(0, colon);
  port = address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return !port.empty();
}

int descriptor_limit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 1 << 20;
  return static_cast<int>(std::min<rlim_t>(r.rlim_cur, 1 << 20));
}

// Accepts one connection and closes it at once: the way to turn a client
// away, since one left in the queue keeps the socket readable. False when
// nothing could be taken off the queue.
bool turn_away(int listen_fd, int& spare_fd) {
  int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE) && spare_fd >= 0) {
    // No descriptor left even for that: give up the spare one for a moment.
    ::close(spare_fd);
    fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    spare_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void hand_over(grpc::Server* server, PeerDirectory* peers, Relay* relay,
               const PendingConnection& p) {
  int one = 1;
  ::setsockopt(p.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::setsockopt(p.fd, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one);
  // The log finds the client's address under the descriptor the server
  // knows the connection by.
  const int fd = relay ? relay->adopt(p.fd) : p.fd;
  if (fd < 0) return;
  if (peers) peers->add(fd, p.peer);
  grpc::AddInsecureChannelFromFd(server, fd);
}

}  // namespace

int open_descriptor_count() {
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return 0;
  int n = 0;
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  return n - 1;  // the directory's own descriptor
}

Result<std::unique_ptr<Listener>> Listener::open(const std::string& address,
                                                 ListenerLimits limits) {
  std::string host, port;
  if (!split_address(address, host, port))
    return make_error("cannot listen on " + address + ": expected host:port");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
      rc != 0)
    return make_error("cannot listen on " + address + ": " + ::gai_strerror(rc));

  std::unique_ptr<Listener> l(new Listener());
  l->limits_ = limits;
  int err = 0;
  for (addrinfo* a = found; a && l->listen_fd_ < 0; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      err = errno;
      continue;
    }
    // SO_REUSEADDR only lets a restart bind while old connections linger in
    // TIME_WAIT; a port another process listens on is still refused.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      err = errno;
      ::close(fd);
      continue;
    }
    l->listen_fd_ = fd;
  }
  ::freeaddrinfo(found);
  if (l->listen_fd_ < 0) return listen_error(address, err);

  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  if (::getsockname(l->listen_fd_, reinterpret_cast<sockaddr*>(&bound), &len) != 0)
    return listen_error(address, errno);
  l->port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                               : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  l->wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (l->wake_fd_ < 0) return listen_error(address, errno);
  return l;
}

Listener::~Listener() {
  stop();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void Listener::start(grpc::Server* server, PeerDirectory* peers, Relay* relay) {
  peers_ = peers;
  relay_ = relay;
  thread_ = std::thread([this, server] { run(server); });
}

void Listener::stop() {
  if (!thread_.joinable()) return;
  uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
  thread_.join();
}

void Listener::run(grpc::Server* server) {
  const int limit = descriptor_limit();
  const int room = std::max(limit - limits_.spare_descriptors, limit / 2);
  // Kept open so that a client can be turned away even when every other
  // descriptor is in use.
  int spare_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::vector<PendingConnection> pending;
  std::vector<pollfd> polled;
  // When even turning clients away fails, the listener rests a moment
  // instead of spinning on a queue it cannot empty.
  SteadyTime listen_paused_until{};

  for (;;) {
    const SteadyTime now = std::chrono::steady_clock::now();
    // Connections that took too long to open HTTP/2 are closed.
    std::erase_if(pending, [now](const PendingConnection& p) {
      if (now < p.deadline) return false;
      ::close(p.fd);
      return true;
    });

    polled.clear();
    polled.push_back({wake_fd_, POLLIN, 0});
    const bool paused = now < listen_paused_until;
    polled.push_back({listen_fd_, static_cast<short>(paused ? 0 : POLLIN), 0});
    for (const auto& p : pending) polled.push_back({p.fd, POLLIN, 0});
    int timeout_ms = -1;
    if (!pending.empty() || paused) {
      SteadyTime first = paused ? listen_paused_until : pending.front().deadline;
      for (const auto& p : pending) first = std::min(first, p.deadline);
      timeout_ms =
          static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(first - now).count());
      timeout_ms = std::max(timeout_ms, 0);
    }
    if (::poll(polled.data(), polled.size(), timeout_ms) < 0 && errno != EINTR) break;
    if (polled[0].revents) break;

    // Pending connections whose opening has arrived (or that closed).
    std::vector<PendingConnection> still;
    for (size_t i = 0; i < pending.size(); ++i) {
      const PendingConnection p = pending[i];
      if (polled[i + 2].revents == 0) {
        still.push_back(p);
        continue;
      }
      char head[kOpeningBytes];
      ssize_t n = ::recv(p.fd, head, sizeof head, MSG_PEEK);
      Opening o =
          n > 0 ? judge_opening(std::string_view(head, static_cast<size_t>(n))) : Opening::kRefused;
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) o = Opening::kIncomplete;
      if (o == Opening::kReady)
        hand_over(server, peers_, relay_, p);
      else if (o == Opening::kRefused)
        ::close(p.fd);
      else
        still.push_back(p);
    }
    pending.swap(still);

    if (polled[1].revents & POLLIN) {
      // A connection relayed takes three descriptors (the client's socket
      // and both ends of the server's socket pair), one waiting to open
      // takes one now and the rest once handed over.
      const int per_connection = relay_ ? 3 : 1;
      int open_now =
          open_descriptor_count() + static_cast<int>(pending.size()) * (per_connection - 1);
      for (;;) {
        if (open_now + per_connection > room) {
          // Full: whoever is waiting is turned away rather than left to
          // exhaust the descriptors the server needs.
          pollfd lp{listen_fd_, POLLIN, 0};
          if (::poll(&lp, 1, 0) <= 0) break;
          if (turn_away(listen_fd_, spare_fd)) continue;
          listen_paused_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
          break;
        }
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          if ((errno == EMFILE || errno == ENFILE) && turn_away(listen_fd_, spare_fd)) continue;
          if (errno != EAGAIN)
            listen_paused_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
          break;  // EAGAIN: the queue is empty
        }
        open_now += per_connection;
        // Woken only once the whole opening is there (or the peer is gone).
        int want = static_cast<int>(kOpeningBytes);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &want, sizeof want);
        pending.push_back({fd, std::chrono::steady_clock::now() + limits_.opening_timeout,
                           socket_peer_address(fd)});
      }
    }
  }
  for (const auto& p : pending) ::close(p.fd);
  if (spare_fd >= 0) ::close(spare_fd);
}

}  // namespace permitd
