/*
 * Builds HTTP/2 bytes as plain strings and sends them over a raw TCP socket. The builders nest:
 * header() lines make up a header block, which frame() wraps, and the results can be joined and
 * sent in one go. They check nothing, so a test may build frames that break the protocol. The
 * socket does not block, so the sending and waiting methods keep their own deadlines and both use
 * drain() to empty the socket and notice a close.
 */
#include "support/http2_frames.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace h2 {
// The leading zero byte announces a literal with a literal name. Each length fits one byte, whose
// top bit would mean Huffman coding: header("te", "trailers") is 00 02 "te" 08 "trailers", 13
// bytes.
std::string header(std::string_view name, std::string_view value) {
  std::string out(1, '\0');
  out += static_cast<char>(name.size());
  out += name;
  out += static_cast<char>(value.size());
  out += value;
  return out;
}

std::string frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream,
                  std::string_view payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  // The length takes 24 bits, highest byte first: 300 is written 00 01 2c. A longer payload than
  // 24 bits can tell would lose its top bits. The mask clears the reserved bit above the 31-bit
  // stream number.
  std::string out = {static_cast<char>(n >> 16),
                     static_cast<char>(n >> 8),
                     static_cast<char>(n),
                     static_cast<char>(type),
                     static_cast<char>(flags),
                     static_cast<char>(stream >> 24 & 0x7f),
                     static_cast<char>(stream >> 16),
                     static_cast<char>(stream >> 8),
                     static_cast<char>(stream)};
  out += payload;
  return out;
}

std::string opening() {
  return std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") + frame(kSettings, 0, 0);
}

std::string call_headers(std::string_view path) {
  return header(":method", "POST") + header(":scheme", "http") + header(":path", path) +
         header(":authority", "localhost") + header("content-type", "application/grpc") +
         header("te", "trailers");
}

std::string grpc_message(std::string_view message) {
  const auto n = static_cast<std::uint32_t>(message.size());
  // The first byte 0 says the message is not compressed, then comes its length, highest byte
  // first: "hello" gets the prefix 00 00 00 00 05.
  std::string out = {'\0', static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 8), static_cast<char>(n)};
  return out + std::string(message);
}

RawConnection::RawConnection(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  // Without this, small frames could be held back and merged while earlier ones await
  // acknowledgement.
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A socket that does not block usually answers EINPROGRESS; the poll below then waits up to two
  // seconds for the outcome. On failure `fd_` goes back to -1, which connected() reports.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  pollfd p{fd_, POLLOUT, 0};
  if (::poll(&p, 1, 2000) != 1 || (p.revents & (POLLERR | POLLHUP))) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::drain() {
  char buf[16384];
  for (;;) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) continue;
    // Nothing more to read for now, or a signal came: the peer counts as open unless a close was
    // seen before. An end of stream or any other error falls through and counts as closed.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return closed_;
    closed_ = true;
    return true;
  }
}

bool RawConnection::send(std::string_view bytes, std::chrono::milliseconds limit) {
  if (fd_ < 0) return false;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!bytes.empty()) {
    // Read before every send: a peer stuck writing replies that nobody takes might stop reading,
    // and both sides would then wait.
    if (drain()) return false;
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      closed_ = true;
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    // The limit is looked at only when a send made no progress, so bytes that keep flowing are not
    // cut off.
    if (left.count() <= 0) return false;
    // POLLIN wakes the loop to drain replies even while the socket cannot take more bytes.
    pollfd p{fd_, POLLOUT | POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 50)));
  }
  return true;
}

bool RawConnection::closed_within(std::chrono::milliseconds limit) {
  // A connection that was never made counts as closed.
  if (fd_ < 0) return true;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!drain()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
  return true;
}

}  // namespace h2
