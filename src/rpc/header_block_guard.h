#pragma once
// What the service sends passes through this filter before the gRPC library
// reads it. A header block cut into a HEADERS frame and CONTINUATION frames
// is joined into one HEADERS frame: the library's header parser copies the
// unparsed rest of a field again for every frame that follows, so a block
// of many small frames would cost time in proportion to its size squared.
// Every block, one in a single frame too, is passed on whole and without
// padding, and one larger than the bound is refused before any of it is
// passed on. Every other frame passes unchanged, as it arrives. A service whose first
// frame is not SETTINGS is refused as one that does not speak HTTP/2.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace rpc {

class HeaderBlockGuard {
 public:
  // `max_block` bounds the header block fragments of one block, padding and
  // priority fields not counted.
  explicit HeaderBlockGuard(std::size_t max_block) : max_block_(max_block) {}

  // Takes the next bytes from the service and appends what the library may
  // read to `out`. After an error the connection is to be closed: nothing
  // more is accepted.
  Status feed(std::string_view in, std::string* out);

  // What an error was about: a block over the bound, a service that does not
  // open with HTTP/2's SETTINGS frame, or framing broken later.
  enum class Refusal { kNone, kSize, kNotHttp2, kFraming };
  Refusal refusal() const { return refusal_; }

  // The size of the largest header block passed on so far.
  std::size_t largest_block() const { return largest_block_; }

  // The largest frame payload the filter itself makes from a joined block.
  static std::size_t joined_frame_limit(std::size_t max_block) {
    return max_block + kPriorityBytes;
  }

 private:
  static constexpr std::size_t kFrameHeaderBytes = 9;
  static constexpr std::size_t kPriorityBytes = 5;

  Status start_frame(std::string* out);
  Status end_payload(std::string* out);
  Status take_first_frame();
  void emit_block(std::string* out);
  Status too_large();
  Status broken(const char* what);

  enum class State { kHeader, kPassPayload, kHeadersPayload, kContinuationPayload };

  std::size_t max_block_;
  State state_ = State::kHeader;
  std::string header_;         // the frame header read so far
  std::size_t remaining_ = 0;  // payload bytes of the current frame still to come
  std::uint8_t flags_ = 0;     // of the current frame
  std::uint32_t stream_ = 0;   // of the current frame

  // The open block: its first frame's flags and stream, its priority field
  // (when it has one) and its fragments so far.
  bool block_open_ = false;
  std::uint8_t block_flags_ = 0;
  std::uint32_t block_stream_ = 0;
  std::string block_priority_;
  std::string block_;
  std::string first_payload_;  // the first frame's payload, until its end
  bool failed_ = false;
  bool first_frame_ = true;
  std::size_t largest_block_ = 0;
  Refusal refusal_ = Refusal::kNone;
};

}  // namespace rpc
