/*
 * Sends one datagram to the service manager's Unix socket; any step that cannot be done ends the
 * attempt without a report.
 */
#include "permitd/ops/readiness_notice.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace permitd {

void notify_service_manager(const std::string& socket, std::string_view state) {
  sockaddr_un addr{};
  // A name must leave room for a final zero byte, and "/" or "@" alone names nothing.
  if (socket.size() < 2 || socket.size() >= sizeof addr.sun_path) return;
  if (socket[0] != '/' && socket[0] != '@') return;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket.data(), socket.size());
  // An abstract name starts with a zero byte in place of the '@'.
  if (socket[0] == '@') addr.sun_path[0] = '\0';
  // The exact length matters for an abstract name, where trailing zero bytes would count as part
  // of it.
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket.size());
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  [[maybe_unused]] auto sent = ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                                        reinterpret_cast<sockaddr*>(&addr), len);
  ::close(fd);
}

}  // namespace permitd
