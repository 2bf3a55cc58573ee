/*
 * Keeps one mutex-guarded map from descriptor to address, so recording and lookup may run on
 * different threads. Entries are replaced but not removed, so an address stays findable after its
 * connection closes, until the number is recorded again.
 */
#include "permitd/transport/peer_directory.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>

namespace permitd {

void PeerDirectory::add(int fd, std::string address) {
  std::lock_guard lock(mu_);
  by_fd_[fd] = std::move(address);
}

std::string PeerDirectory::find(std::string_view peer) const {
  constexpr std::string_view kPrefix = "fd:";
  if (!peer.starts_with(kPrefix)) return "-";
  int fd = -1;
  const char* first = peer.data() + kPrefix.size();
  const char* last = peer.data() + peer.size();
  auto [end, ec] = std::from_chars(first, last, fd);
  // Parsing stops at the first non-digit: "fd:12x" yields 12 but leaves end short of last, and
  // "fd:" has no digits and sets ec. Both give "-".
  if (ec != std::errc() || end != last) return "-";
  std::lock_guard lock(mu_);
  auto it = by_fd_.find(fd);
  return it == by_fd_.end() ? "-" : it->second;
}

std::string socket_peer_address(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  // The zeroed sockaddr_storage has room for either family; ss_family then tells which one was
  // filled in.
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "-";
  char host[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
    if (!::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host)) return "-";
    return std::string(host) + ":" + std::to_string(ntohs(in->sin_port));
  }
  if (ss.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    if (!::inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host)) return "-";
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6->sin6_port));
  }
  return "-";
}

}  // namespace permitd
