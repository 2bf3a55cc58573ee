#pragma once
// What one connection is doing, judged from the HTTP/2 frame headers that
// pass through the relay in both directions. Only the 9-byte headers are
// read (length, type, flags, stream); the protocol itself is still the
// server's business. A connection that goes beyond a limit gets a reason
// to close it.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "permitd/transport/guard_limits.h"

namespace permitd {

using GuardTime = std::chrono::steady_clock::time_point;

// A count allowed in bursts of `burst`, refilled at `rate` a second.
class TokenBucket {
 public:
  TokenBucket(double burst, double rate, GuardTime now)
      : tokens_(burst), burst_(burst), rate_(rate), last_(now) {}
  // Takes one token; false when there is none.
  bool take(GuardTime now);
  // Adds `n` tokens, up to the burst.
  void give(double n) { tokens_ = std::min(burst_, tokens_ + n); }

 private:
  double tokens_;
  double burst_;
  double rate_;
  GuardTime last_;
};

// The frame headers of one direction of a connection, found in the bytes
// as they arrive in pieces of any size.
class FrameHeaderReader {
 public:
  struct Header {
    uint32_t length;
    uint8_t type;
    uint8_t flags;
    uint32_t stream;
  };
  // `skip` bytes (the client's preface) come before the first frame.
  explicit FrameHeaderReader(uint64_t skip = 0) : skip_(skip) {}

  // Calls `on_header(const Header&)` for each header completed in `bytes`;
  // stops early, with false, when it returns false.
  template <typename F>
  bool feed(std::string_view bytes, F&& on_header);

  // True while a frame (or the preface) has begun but not ended.
  bool inside_frame() const { return skip_ > 0 || have_ > 0 || payload_left_ > 0; }

 private:
  uint64_t skip_;
  uint8_t head_[9] = {};
  size_t have_ = 0;
  uint64_t payload_left_ = 0;
};

template <typename F>
bool FrameHeaderReader::feed(std::string_view bytes, F&& on_header) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (skip_ > 0 || payload_left_ > 0) {
      uint64_t& left = skip_ > 0 ? skip_ : payload_left_;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, bytes.size() - i));
      left -= n;
      i += n;
      continue;
    }
    head_[have_++] = static_cast<uint8_t>(bytes[i++]);
    if (have_ < sizeof head_) continue;
    have_ = 0;
    Header h{};
    h.length = (uint32_t{head_[0]} << 16) | (uint32_t{head_[1]} << 8) | head_[2];
    h.type = head_[3];
    h.flags = head_[4];
    h.stream = ((uint32_t{head_[5]} << 24) | (uint32_t{head_[6]} << 16) |
                (uint32_t{head_[7]} << 8) | head_[8]) &
               0x7fffffffu;
    payload_left_ = h.length;
    if (!on_header(h)) return false;
  }
  return true;
}

// The per-connection accounting. Every method takes the time from the
// caller, so that the relay reads the clock once per turn.
class FrameGuard {
 public:
  // `service_resets` is shared by all connections of the service (and used
  // from the relay's one thread only).
  FrameGuard(const GuardLimits& limits, GuardTime opened, TokenBucket* service_resets);

  // The bytes each side sent, in order. Each returns an empty string while
  // the connection stays within its limits, else the reason to close it.
  std::string from_client(std::string_view bytes, GuardTime now);
  std::string from_service(std::string_view bytes, GuardTime now);
  // The limits that run out with time alone.
  std::string check_time(GuardTime now) const;
  // While the relay cannot pass the client's bytes on (the server is not
  // reading), the frame in progress is not the client's fault: its clock
  // starts again.
  void hold_frame_clock(GuardTime now);

  // Streams open, and those still waiting for their whole request.
  int open_streams() const { return static_cast<int>(streams_.size()); }
  int waiting_streams() const;
  // True when no stream is open.
  bool idle() const { return streams_.empty(); }

 private:
  struct Stream {
    GuardTime opened;
    bool request_done;
  };
  std::string on_client_frame(const FrameHeaderReader::Header& h, GuardTime now);
  void on_service_frame(const FrameHeaderReader::Header& h);
  // A stream that ended without a completed call; "" or the reason to close.
  std::string count_reset(GuardTime now);

  const GuardLimits& limits_;
  GuardTime opened_;
  TokenBucket* service_resets_;
  FrameHeaderReader client_;
  FrameHeaderReader service_;
  GuardTime frame_began_;
  bool settings_acked_ = false;
  uint64_t header_block_bytes_ = 0;
  uint32_t last_client_stream_ = 0;
  std::unordered_map<uint32_t, Stream> streams_;
  TokenBucket resets_;
  TokenBucket pings_;
  TokenBucket control_;
};

}  // namespace permitd
