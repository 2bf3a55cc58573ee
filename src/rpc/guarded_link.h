#pragma once
// The connection as the gRPC library sees it: one end of a socket pair,
// while a thread of the link's own copies bytes between the other end and
// the network. What the service sends goes through the header block guard
// on the way; what the library sends goes out as it is.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "rpc/dial.h"
#include "rpc/header_block_guard.h"
#include "util/result.h"

namespace rpc {

class GuardedLink {
 public:
  // Takes over `network`. The descriptor for the library is then
  // `library_fd()`, whose ownership passes to whoever takes it.
  static Result<std::unique_ptr<GuardedLink>> start(Connection network, std::size_t max_block);
  ~GuardedLink();  // stops the thread and closes the link's descriptors
  GuardedLink(const GuardedLink&) = delete;
  GuardedLink& operator=(const GuardedLink&) = delete;

  int library_fd() const { return library_fd_; }

  // Why the link cut the connection, when the guard refused what the service
  // sent; nothing when it did not.
  struct Refusal {
    HeaderBlockGuard::Refusal kind;
    std::string message;
  };
  std::optional<Refusal> refusal() const;

  // Whether the network side has ended, so that a new call needs a new link.
  bool ended() const;

 private:
  GuardedLink(int network_fd, int link_fd, int library_fd, int wake_fd);
  void run(const std::string& early, std::size_t max_block);

  int network_fd_;
  int link_fd_;     // the link's end of the pair
  int library_fd_;  // the library's end
  int wake_fd_;     // an eventfd that stops the thread
  mutable std::mutex mutex_;
  std::optional<Refusal> refusal_;
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace rpc
