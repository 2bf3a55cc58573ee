#pragma once
// HTTP/2 frames written by hand, and a plain socket to send them on, for
// tests that behave as a hostile client would: frames no real client sends,
// in orders and at rates no real client uses.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace h2 {

enum Type : std::uint8_t {
  kData = 0x0,
  kHeaders = 0x1,
  kRstStream = 0x3,
  kSettings = 0x4,
  kPing = 0x6,
  kWindowUpdate = 0x8,
  kContinuation = 0x9,
};
enum Flag : std::uint8_t { kEndStream = 0x1, kAck = 0x1, kEndHeaders = 0x4 };

std::string frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream,
                  std::string_view payload = {});
// The client preface and an empty SETTINGS frame.
std::string opening();
// The header block of a gRPC call of `path` ("/pkg.Service/Method"), as
// literals without Huffman coding.
std::string call_headers(std::string_view path);
// One header as an HPACK literal without indexing or Huffman coding (names
// and values under 127 bytes).
std::string header(std::string_view name, std::string_view value);
// A gRPC message frame's payload: the 5-byte prefix and `message`.
std::string grpc_message(std::string_view message);

// A TCP connection to 127.0.0.1:`port`.
class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Sends all of `bytes` unless the peer is gone or `limit` passes; false
  // then. What the peer sends meanwhile is read and dropped, so that its
  // replies never block it.
  bool send(std::string_view bytes,
            std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
  // Reads and drops what arrives until the peer closes (true) or `limit`
  // passes (false).
  bool closed_within(std::chrono::milliseconds limit);
  // Reads and drops what has arrived; true when the peer has closed.
  bool drain();

 private:
  int fd_ = -1;
  bool closed_ = false;
};

}  // namespace h2
