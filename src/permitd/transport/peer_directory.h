#pragma once
// Who is at the other end of each connection. The listener accepts the
// sockets and hands them to gRPC by descriptor, so gRPC's own peer text
// names only the descriptor ("fd:12"); the address seen at accept time is
// recorded here under that descriptor and found again from the peer text.

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace permitd {

class PeerDirectory {
 public:
  // Records `address` for the connection gRPC knows by descriptor `fd`. A
  // descriptor number is reused once its connection is closed, so a later
  // record replaces an earlier one.
  void add(int fd, std::string address);
  // The address recorded for gRPC's peer text `peer` ("fd:12"); "-" when
  // none is known.
  std::string find(std::string_view peer) const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<int, std::string> by_fd_;
};

// "127.0.0.1:41234" or "[::1]:41234" for a connected socket's peer; "-" when
// the system cannot tell.
std::string socket_peer_address(int fd);

}  // namespace permitd
