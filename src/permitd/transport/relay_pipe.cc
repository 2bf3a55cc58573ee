/*
 * Buffers one direction's bytes in a string with a written-up-to offset: drain advances the
 * offset, and the next fill drops the written part before appending.
 */
#include "permitd/transport/relay_pipe.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace permitd {
namespace {

// An emptied pipe keeps at most this much of its allocation.
constexpr size_t kKeptCapacity = size_t{16} * 1024;

}  // namespace

ssize_t RelayPipe::fill(int fd, size_t cap, std::span<char> scratch) {
  if (at_ > 0) {
    bytes_.erase(0, at_);
    at_ = 0;
  }
  // Checked after the erase, so written bytes do not count against the cap. A zero-length recv
  // would return 0 and be taken for a closed peer below.
  if (bytes_.size() >= cap) return 0;
  const ssize_t n = ::recv(fd, scratch.data(), std::min(cap - bytes_.size(), scratch.size()), 0);
  if (n > 0) {
    bytes_.append(scratch.data(), static_cast<size_t>(n));
    return n;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  return -1;
}

std::string_view RelayPipe::last(ssize_t n) const {
  // Valid only for a positive result of the latest fill, before drain can clear the bytes.
  return std::string_view(bytes_).substr(bytes_.size() - static_cast<size_t>(n));
}

ssize_t RelayPipe::drain(int fd) {
  ssize_t total = 0;
  while (waiting() > 0) {
    const ssize_t n = ::send(fd, bytes_.data() + at_, waiting(), MSG_NOSIGNAL);
    if (n > 0) {
      at_ += static_cast<size_t>(n);
      total += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return total;
    } else {
      return -1;
    }
  }
  bytes_.clear();
  at_ = 0;
  if (bytes_.capacity() > kKeptCapacity) bytes_.shrink_to_fit();
  return total;
}

}  // namespace permitd
