#include "rpc/guarded_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>

#include "rpc/header_block_guard.h"
#include "rpc/huge_heap.h"

namespace rpc {
namespace {

// One read's worth; a direction stops reading while this much waits to be
// written on its other side.
constexpr std::size_t kChunkBytes = std::size_t{256} * 1024;

// From a header block of this size on, the heap is prepared for the copies
// the library's parser makes of it (see grow_heap_on_huge_pages): room for
// four blocks of the largest size, as the parser holds the block, a copy
// of its unparsed rest and the decoded fields at once.
constexpr std::size_t kLargeBlock = 1 << 20;
constexpr std::size_t kHeapPerBlock = 4;

// Bytes waiting to go out on one side.
struct Pending {
  std::string bytes;
  std::size_t sent = 0;
  bool empty() const { return sent == bytes.size(); }
  std::size_t size() const { return bytes.size() - sent; }
  // Writes what the descriptor takes now; false when it failed.
  bool flush(int fd) {
    while (!empty()) {
      const ssize_t n = send(fd, bytes.data() + sent, size(), MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return true;
      } else {
        return false;
      }
    }
    bytes.clear();
    sent = 0;
    return true;
  }
};

// Reads what is there into `buf`: the count, 0 at the end, -1 on an error and
// -2 when nothing is there yet.
ssize_t read_some(int fd, char* buf) {
  for (;;) {
    const ssize_t n = read(fd, buf, kChunkBytes);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    return errno == EAGAIN ? -2 : -1;
  }
}

}  // namespace

Result<std::unique_ptr<GuardedLink>> GuardedLink::start(Connection network, std::size_t max_block) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    close(network.fd);
    return make_error("cannot make a socket pair");
  }
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    close(network.fd);
    close(pair[0]);
    close(pair[1]);
    return make_error("cannot make an eventfd");
  }
  // The library makes its end non-blocking itself.
  const int flags = fcntl(pair[0], F_GETFL);
  fcntl(pair[0], F_SETFL, flags | O_NONBLOCK);
  std::unique_ptr<GuardedLink> link(new GuardedLink(network.fd, pair[0], pair[1], wake));
  link->thread_ = std::thread(&GuardedLink::run, link.get(), std::move(network.early), max_block);
  return link;
}

GuardedLink::GuardedLink(int network_fd, int link_fd, int library_fd, int wake_fd)
    : network_fd_(network_fd), link_fd_(link_fd), library_fd_(library_fd), wake_fd_(wake_fd) {}

GuardedLink::~GuardedLink() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  close(wake_fd_);
  close(link_fd_);
  close(network_fd_);
}

std::optional<GuardedLink::Refusal> GuardedLink::refusal() const {
  std::lock_guard lock(mutex_);
  return refusal_;
}

bool GuardedLink::ended() const {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return true;
  }
  // The service may have closed its side a moment ago, before the thread
  // got to it: the next call should not be the one to find out.
  pollfd p{network_fd_, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void GuardedLink::run(const std::string& early, std::size_t max_block) {
  HeaderBlockGuard guard(max_block);
  Pending to_library;
  Pending to_network;
  // Left uninitialised: a page of it costs a fault only once a read reaches
  // it, and most reads are small.
  const auto buf = std::make_unique_for_overwrite<char[]>(kChunkBytes);
  bool network_open = true;  // still reading from the service
  bool library_open = true;  // still reading from the library
  bool heap_ready = false;

  auto refuse = [&](const HeaderBlockGuard& g, const Status& st) {
    std::lock_guard lock(mutex_);
    refusal_ = Refusal{g.refusal(), st.message()};
  };
  bool ok = true;
  if (!early.empty()) {
    if (Status st = guard.feed(early, &to_library.bytes); !st.ok()) {
      refuse(guard, st);
      ok = false;
    }
  }

  while (ok && (network_open || library_open || !to_library.empty() || !to_network.empty())) {
    pollfd fds[3] = {{network_fd_, 0, 0}, {link_fd_, 0, 0}, {wake_fd_, POLLIN, 0}};
    if (network_open && to_library.size() < kChunkBytes) fds[0].events |= POLLIN;
    if (!to_network.empty()) fds[0].events |= POLLOUT;
    if (library_open && to_network.size() < kChunkBytes) fds[1].events |= POLLIN;
    if (!to_library.empty()) fds[1].events |= POLLOUT;
    // A side with nothing to do is left out: its hang-up would wake the
    // poll again and again.
    for (pollfd& p : fds) {
      if (p.events == 0) p.fd = -1;
    }
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents != 0) break;

    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && network_open) {
      const ssize_t n = read_some(network_fd_, buf.get());
      if (n > 0) {
        const std::string_view got(buf.get(), static_cast<std::size_t>(n));
        if (Status st = guard.feed(got, &to_library.bytes); !st.ok()) {
          refuse(guard, st);
          break;
        }
        if (!heap_ready && guard.largest_block() >= kLargeBlock) {
          heap_ready = grow_heap_on_huge_pages(kHeapPerBlock * max_block);
        }
      } else if (n != -2) {
        network_open = false;
        std::lock_guard lock(mutex_);
        ended_ = true;
      }
    }
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && library_open) {
      const ssize_t n = read_some(link_fd_, buf.get());
      if (n > 0) {
        to_network.bytes.append(buf.get(), static_cast<std::size_t>(n));
      } else if (n != -2) {
        library_open = false;
      }
    }
    if (!to_network.flush(network_fd_)) break;
    if (!to_library.flush(link_fd_)) break;
    // An end seen on one side is passed on once what came before it is out.
    if (!network_open && to_library.empty()) shutdown(link_fd_, SHUT_WR);
    if (!library_open && to_network.empty()) shutdown(network_fd_, SHUT_WR);
    if (!network_open && !library_open) break;
  }
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  // The library sees the connection end. The descriptors stay open, and
  // their numbers taken, until the link goes.
  shutdown(link_fd_, SHUT_RDWR);
  shutdown(network_fd_, SHUT_RDWR);
}

}  // namespace rpc
