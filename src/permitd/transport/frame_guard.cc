#include "permitd/transport/frame_guard.h"

#include "permitd/transport/connection_opening.h"

namespace permitd {
namespace {

// Frame types and flags of HTTP/2 that the guard looks at.
constexpr uint8_t kData = 0x0;
constexpr uint8_t kHeaders = 0x1;
constexpr uint8_t kRstStream = 0x3;
constexpr uint8_t kSettings = 0x4;
constexpr uint8_t kPing = 0x6;
constexpr uint8_t kContinuation = 0x9;
constexpr uint8_t kEndStream = 0x1;
constexpr uint8_t kAck = 0x1;

}  // namespace

bool TokenBucket::take(GuardTime now) {
  const double seconds = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  if (seconds > 0) tokens_ = std::min(burst_, tokens_ + seconds * rate_);
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

FrameGuard::FrameGuard(const GuardLimits& limits, GuardTime opened, TokenBucket* service_resets)
    : limits_(limits),
      opened_(opened),
      service_resets_(service_resets),
      client_(kHttp2Preface.size()),
      frame_began_(opened),
      resets_(limits.resets_burst, limits.resets_per_second, opened),
      pings_(limits.pings_burst, limits.pings_per_second, opened),
      control_(limits.control_frames_burst, limits.control_frames_per_second, opened) {}

std::string FrameGuard::from_client(std::string_view bytes, GuardTime now) {
  if (bytes.empty()) return {};
  bool began = !client_.inside_frame();
  std::string reason;
  client_.feed(bytes, [&](const FrameHeaderReader::Header& h) {
    began = true;
    reason = on_client_frame(h, now);
    return reason.empty();
  });
  if (began) frame_began_ = now;
  return reason;
}

std::string FrameGuard::from_service(std::string_view bytes, GuardTime now) {
  std::string reason;
  service_.feed(bytes, [&](const FrameHeaderReader::Header& h) {
    // Each frame the server sends may have the client answer it (a
    // WINDOW_UPDATE for data, an ACK for PING or SETTINGS).
    control_.give(2);
    const bool was_open = streams_.contains(h.stream);
    on_service_frame(h);
    // The server resetting a stream (a malformed request, too many streams)
    // counts against the client that provoked it.
    if (was_open && h.type == kRstStream) reason = count_reset(now);
    return reason.empty();
  });
  return reason;
}

std::string FrameGuard::on_client_frame(const FrameHeaderReader::Header& h, GuardTime now) {
  switch (h.type) {
    case kHeaders: {
      header_block_bytes_ = h.length;
      const bool end = (h.flags & kEndStream) != 0;
      if (auto s = streams_.find(h.stream); s != streams_.end()) {
        s->second.request_done = s->second.request_done || end;
        // A second header block on a stream starts no call either.
        if (!control_.take(now)) return "too many frames without data";
      } else if (h.stream > last_client_stream_ && h.stream % 2 == 1) {
        last_client_stream_ = h.stream;
        streams_.emplace(h.stream, Stream{now, end});
        // A client at work PINGs to size its windows as its calls go:
        // every call allows one more.
        pings_.give(1);
        if (open_streams() > limits_.max_streams_per_connection)
          return "more than " + std::to_string(limits_.max_streams_per_connection) +
                 " streams open";
      } else if (!control_.take(now)) {
        // Headers on a stream already closed start no call.
        return "too many frames without data";
      }
      break;
    }
    case kContinuation:
      header_block_bytes_ += h.length;
      if (h.length == 0 && !control_.take(now)) return "too many frames without data";
      break;
    case kData:
      if ((h.flags & kEndStream) != 0) {
        if (auto s = streams_.find(h.stream); s != streams_.end()) s->second.request_done = true;
      } else if (h.length == 0 && !control_.take(now)) {
        return "too many frames without data";
      }
      break;
    case kRstStream:
      if (streams_.erase(h.stream) > 0) return count_reset(now);
      break;
    case kSettings:
    case kPing:
      if ((h.flags & kAck) != 0) {
        if (h.type == kSettings) settings_acked_ = true;
        if (!control_.take(now)) return "too many frames without data";
      } else if (!pings_.take(now)) {
        return "too many PING or SETTINGS frames";
      }
      break;
    default:
      if (!control_.take(now)) return "too many frames without data";
  }
  if (header_block_bytes_ > limits_.max_header_block_bytes)
    return "a header block over " + std::to_string(limits_.max_header_block_bytes) + " bytes";
  return {};
}

void FrameGuard::on_service_frame(const FrameHeaderReader::Header& h) {
  // The call is complete once the server ends its side of the stream.
  if (h.type == kRstStream || ((h.type == kHeaders || h.type == kData) && (h.flags & kEndStream)))
    streams_.erase(h.stream);
}

std::string FrameGuard::count_reset(GuardTime now) {
  if (!resets_.take(now)) return "too many streams reset";
  if (service_resets_ && !service_resets_->take(now)) return "too many streams reset service-wide";
  return {};
}

std::string FrameGuard::check_time(GuardTime now) const {
  if (!settings_acked_ && now - opened_ >= limits_.settings_ack_timeout)
    return "SETTINGS not acknowledged in time";
  if (client_.inside_frame() && now - frame_began_ >= limits_.frame_timeout)
    return "a frame not finished in time";
  for (const auto& [id, s] : streams_)
    if (!s.request_done && now - s.opened >= limits_.request_timeout)
      return "a request not finished in time";
  return {};
}

void FrameGuard::hold_frame_clock(GuardTime now) {
  if (client_.inside_frame()) frame_began_ = now;
}

int FrameGuard::waiting_streams() const {
  int n = 0;
  for (const auto& [id, s] : streams_) n += s.request_done ? 0 : 1;
  return n;
}

}  // namespace permitd
