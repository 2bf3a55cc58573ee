/*
 * Sits between a client and a service as a TCP relay that counts connections and treats the later
 * ones badly. The acceptor thread numbers each connection, picks its fault and gives it a worker
 * thread, except when it is to be closed at once. Workers shut sockets down but never close them:
 * each descriptor is kept in `sockets_` until the destructor has joined the workers, so its number
 * cannot be reused while a thread still holds it. As in a tunnel, a byte left unread in the
 * `stop_` pipe wakes every thread that polls it.
 */
#include "support/faulty_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

int port_of(const std::string& address) {
  return std::stoi(address.substr(address.rfind(':') + 1));
}

// Like write_all, but a peer that has gone is a failure, not SIGPIPE.
bool send_all(int fd, const char* data, size_t size) {
  // A send may take only part of the data, so the rest is offered again until nothing is left.
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

FaultyLink::FaultyLink(const std::string& upstream, int healthy, Fault fault, size_t cut_after)
    : upstream_port_(port_of(upstream)), healthy_(healthy), fault_(fault), cut_after_(cut_after) {
  // Each early return leaves `port_` at 0, which is how ok() reports the failure.
  if (::pipe2(stop_, O_CLOEXEC) != 0) return;
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return;
  port_ = ntohs(a.sin_port);
  // No connection is to succeed, so the listener goes before any can. `port_` stays set: ok() is
  // true and address() names a port that refuses.
  if (fault_ == Fault::kGone && healthy_ == 0) {
    close_listener();
    return;
  }
  acceptor_ = std::thread([this] { accept_loop(); });
}

FaultyLink::~FaultyLink() {
  char c = 0;
  ssize_t ignored = ::write(stop_[1], &c, 1);
  (void)ignored;
  // With the acceptor gone no worker can be added, so `workers_` is joined below without the lock.
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard lock(mu_);
    // Wakes workers blocked on a socket. The lock is released before the joins because a worker
    // may itself be waiting for it in keep().
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& t : workers_) t.join();
  for (int fd : sockets_) ::close(fd);
  close_listener();
  ::close(stop_[0]);
  ::close(stop_[1]);
}

void FaultyLink::close_listener() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
}

// Kept until the destructor, which closes them after the workers are done.
int FaultyLink::keep(int fd) {
  std::lock_guard lock(mu_);
  sockets_.push_back(fd);
  return fd;
}

void FaultyLink::accept_loop() {
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents != 0) return;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    keep(client);
    int number = accepted_++;
    // Numbers start at 0: with `healthy` 2, connections 0 and 1 are relayed and number 2 is the
    // first to meet the fault.
    Fault f = number < healthy_ ? Fault::kRelay : fault_;
    if (f == Fault::kCloseAtOnce) {
      ::shutdown(client, SHUT_RDWR);
    } else {
      std::lock_guard lock(mu_);
      workers_.emplace_back([this, client, f] { serve(client, f); });
    }
    // Closes as soon as the last healthy connection is accepted, so that the next one is refused
    // by the kernel and not accepted first. Connections already being relayed go on.
    if (fault_ == Fault::kGone && accepted_ == healthy_) {
      close_listener();
      return;
    }
  }
}

void FaultyLink::serve(int client, Fault f) {
  if (f == Fault::kNotHttp2) {
    pollfd p{client, POLLIN, 0};
    char buf[4096];
    // Waits up to five seconds for the client to speak first; a silent client gets no answer, just
    // the close.
    if (::poll(&p, 1, 5000) > 0 && ::read(client, buf, sizeof buf) > 0) {
      const std::string answer =
          "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 12\r\n"
          "Connection: close\r\n\r\nnot for you\n";
      send_all(client, answer.data(), answer.size());
    }
    ::shutdown(client, SHUT_RDWR);
    return;
  }
  int service = keep(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a = loopback(upstream_port_);
  if (service < 0 || ::connect(service, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::shutdown(client, SHUT_RDWR);
    return;
  }
  // 0 means no cut, so relay() then runs until a side ends.
  size_t limit = f == Fault::kCutReply ? cut_after_ : 0;
  relay(client, service, limit);
  ::shutdown(client, SHUT_RDWR);
  ::shutdown(service, SHUT_RDWR);
}

// Copies both ways until either side ends; with `limit`, ends once that
// many bytes have come from the service.
void FaultyLink::relay(int client, int service, size_t limit) {
  size_t from_service = 0;
  char buf[16384];
  for (;;) {
    pollfd p[3] = {{client, POLLIN, 0}, {service, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(p, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[2].revents != 0) return;
    for (int i = 0; i < 2; ++i) {
      if (p[i].revents == 0) continue;
      ssize_t n = ::read(p[i].fd, buf, sizeof buf);
      if (n <= 0) return;
      size_t size = static_cast<size_t>(n);
      int to = i == 0 ? service : client;
      // Passes on just what is left of the limit: with a limit of 100 and 60 bytes already
      // through, a read of 50 makes 110, so 40 are sent and the link ends. Bytes from the client
      // are not counted.
      if (i == 1 && limit != 0 && from_service + size >= limit) {
        send_all(to, buf, limit - from_service);
        return;
      }
      if (i == 1) from_service += size;
      if (!send_all(to, buf, size)) return;
    }
  }
}
