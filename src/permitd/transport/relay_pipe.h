#pragma once
// Bytes on their way through the relay in one direction: read from one
// socket, written to the other as far as it takes them, and held up to a
// bound in between.

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace permitd {

// The most one read takes from a socket: the size of the buffer every read
// lands in first.
inline constexpr size_t kRelayScratchBytes = size_t{64} * 1024;

class RelayPipe {
 public:
  // Reads what `fd` has, through `scratch`, onto the bytes waiting, up to
  // `cap` of them: the pipe grows only by what arrived, so that a small call
  // costs neither an allocation nor the clearing of a buffer of the bound's
  // size. The bytes read (0 when there were none, or no room), or -1 once
  // the peer has closed or failed.
  ssize_t fill(int fd, size_t cap, std::span<char> scratch);

  // The last `n` bytes taken by fill: what it just read.
  std::string_view last(ssize_t n) const;

  // Writes what is waiting to `fd` as far as it takes it. The bytes written,
  // or -1 when the peer is gone. An emptied pipe keeps a small allocation
  // only.
  ssize_t drain(int fd);

  size_t waiting() const { return bytes_.size() - at_; }

 private:
  std::string bytes_;
  size_t at_ = 0;  // bytes before `at_` are already written
};

}  // namespace permitd
