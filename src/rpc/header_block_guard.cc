/*
 * Cuts the HTTP/2 byte stream from the service into frames, however the reads split it, and joins
 * each header block into a single HEADERS frame before passing it on. feed() gathers a frame
 * header, start_frame() judges it and picks the state for its payload, and end_payload() closes
 * the frame. Other frames go straight to the output, while a block is held back until END_HEADERS
 * and bounded by max_block_ as it grows. A refusal records its kind for the link to report and is
 * final.
 */
#include "rpc/header_block_guard.h"

#include <algorithm>
#include <utility>

namespace rpc {
namespace {

constexpr std::uint8_t kHeaders = 0x1;
constexpr std::uint8_t kSettings = 0x4;
constexpr std::uint8_t kPushPromise = 0x5;
constexpr std::uint8_t kContinuation = 0x9;

constexpr std::uint8_t kEndStream = 0x1;
constexpr std::uint8_t kAck = 0x1;
constexpr std::uint8_t kEndHeaders = 0x4;
constexpr std::uint8_t kPadded = 0x8;
constexpr std::uint8_t kPriority = 0x20;

// A padded HEADERS frame spends one byte on the pad length and up to 255 on
// padding.
constexpr std::size_t kMostPaddingBytes = 1 + 255;

// Keeps the low 24 bits only, so a frame length must stay below 16 MiB: 261 is written as 00 01
// 05.
void put_u24(std::size_t v, std::string* out) {
  out->push_back(static_cast<char>((v >> 16) & 0xff));
  out->push_back(static_cast<char>((v >> 8) & 0xff));
  out->push_back(static_cast<char>(v & 0xff));
}

void put_u32(std::uint32_t v, std::string* out) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<char>((v >> shift) & 0xff));
}

// Hands a large buffer's memory back rather than keeping it for the
// connection's life.
void release(std::string* s) { std::string().swap(*s); }

}  // namespace

// Appends to `out` without clearing it; when a frame is refused, the frames before it are already
// there. Bytes of an unfinished frame are remembered, so the next call must continue exactly where
// this one stopped.
Status HeaderBlockGuard::feed(std::string_view in, std::string* out) {
  if (failed_) return make_error("the connection was already refused");
  while (!in.empty()) {
    if (state_ == State::kHeader) {
      const std::size_t take = std::min(kFrameHeaderBytes - header_.size(), in.size());
      header_.append(in.substr(0, take));
      in.remove_prefix(take);
      if (header_.size() < kFrameHeaderBytes) break;
      if (Status st = start_frame(out); !st.ok()) {
        failed_ = true;
        return st;
      }
      // The frame may have had no payload, in which case the state is back at kHeader and the next
      // bytes are another header.
      continue;
    }
    const std::size_t take = std::min(remaining_, in.size());
    const std::string_view piece = in.substr(0, take);
    in.remove_prefix(take);
    remaining_ -= take;
    if (state_ == State::kPassPayload) {
      out->append(piece);
    } else if (state_ == State::kHeadersPayload) {
      first_payload_.append(piece);
    } else {
      block_.append(piece);
    }
    if (remaining_ > 0) continue;
    if (Status st = end_payload(out); !st.ok()) {
      failed_ = true;
      return st;
    }
  }
  return {};
}

Status HeaderBlockGuard::start_frame(std::string* out) {
  const auto byte = [this](int i) { return static_cast<std::uint8_t>(header_[i]); };
  const std::size_t length = (std::size_t{byte(0)} << 16) | (std::size_t{byte(1)} << 8) | byte(2);
  const std::uint8_t type = byte(3);
  flags_ = byte(4);
  // The top bit of the stream field is reserved and is masked off, so that it cannot make two
  // frames of one stream look different.
  stream_ = (std::uint32_t{byte(5)} & 0x7f) << 24 | std::uint32_t{byte(6)} << 16 |
            std::uint32_t{byte(7)} << 8 | byte(8);
  remaining_ = length;

  // The exchange stands first so that the flag is cleared whatever the frame is. A SETTINGS
  // acknowledgement does not count as the opening SETTINGS.
  if (std::exchange(first_frame_, false) && (type != kSettings || (flags_ & kAck) != 0)) {
    refusal_ = Refusal::kNotHttp2;
    return make_error("the service does not speak HTTP/2: its first frame is not SETTINGS");
  }
  if (block_open_) {
    if (type != kContinuation || stream_ != block_stream_) {
      return broken("a header block was interrupted by another frame");
    }
    // The subtraction cannot wrap, as block_ never exceeds max_block_. The declared length is
    // enough to refuse: with a limit of 100 and 90 bytes held, a frame of 11 fails before its
    // payload is stored.
    if (length > max_block_ - block_.size()) return too_large();
    state_ = State::kContinuationPayload;
  } else if (type == kContinuation) {
    return broken("a CONTINUATION frame came outside a header block");
  } else if (type == kPushPromise) {
    return broken("a PUSH_PROMISE came, though pushes are turned off");
  } else if (type == kHeaders) {
    // Even a block in one frame is taken whole and passed on without its
    // padding: the library is told of no larger frame than a joined block
    // makes.
    if (length > max_block_ + kPriorityBytes + kMostPaddingBytes) return too_large();
    block_open_ = true;
    // Kept apart because each CONTINUATION overwrites flags_, while the padding, priority and end
    // of stream are told by the HEADERS frame alone.
    block_flags_ = flags_;
    block_stream_ = stream_;
    state_ = State::kHeadersPayload;
  } else {
    // Any other frame: the library's own limits apply to it as they stand.
    out->append(header_);
    state_ = State::kPassPayload;
  }
  header_.clear();
  // An empty payload is ended here, since feed() might otherwise wait for more input before
  // finishing the frame.
  return remaining_ == 0 ? end_payload(out) : Status();
}

Status HeaderBlockGuard::end_payload(std::string* out) {
  const State ended = state_;
  state_ = State::kHeader;
  if (ended == State::kHeadersPayload) {
    if (Status st = take_first_frame(); !st.ok()) return st;
    if ((block_flags_ & kEndHeaders) != 0) emit_block(out);
  } else if (ended == State::kContinuationPayload && (flags_ & kEndHeaders) != 0) {
    emit_block(out);
  }
  return {};
}

// The HEADERS frame that opens a block: its padding is dropped and its
// priority field kept for the frame passed on.
Status HeaderBlockGuard::take_first_frame() {
  const std::string_view payload = first_payload_;
  std::size_t at = 0;
  std::size_t padding = 0;
  if ((block_flags_ & kPadded) != 0) {
    if (payload.empty()) return broken("a padded HEADERS frame has no pad length");
    padding = static_cast<std::uint8_t>(payload[0]);
    at = 1;
  }
  block_priority_.clear();
  if ((block_flags_ & kPriority) != 0) {
    if (payload.size() < at + kPriorityBytes) return broken("a HEADERS frame is too short");
    block_priority_ = payload.substr(at, kPriorityBytes);
    at += kPriorityBytes;
  }
  // The pad length byte is already counted in `at`. A payload of 20 bytes with a pad length of 4
  // and no priority leaves 20 - 1 - 4 = 15 bytes of fragment.
  if (payload.size() < at + padding) return broken("a HEADERS frame has more padding than bytes");
  const std::string_view fragment = payload.substr(at, payload.size() - at - padding);
  // start_frame() left room for padding and priority, which a frame without them could fill with
  // fragment, so the exact limit is applied here.
  if (fragment.size() > max_block_) return too_large();
  block_.assign(fragment);
  release(&first_payload_);
  return {};
}

void HeaderBlockGuard::emit_block(std::string* out) {
  // PADDED is dropped along with the padding, and END_HEADERS is set as no CONTINUATION follows:
  // 0x29 becomes 0x25.
  const auto flags =
      static_cast<std::uint8_t>(kEndHeaders | (block_flags_ & (kEndStream | kPriority)));
  // GuardedLink::run reads this after feed() and before it writes the block to the library, in
  // time to prepare the heap.
  largest_block_ = std::max(largest_block_, block_.size());
  put_u24(block_priority_.size() + block_.size(), out);
  out->push_back(static_cast<char>(kHeaders));
  out->push_back(static_cast<char>(flags));
  put_u32(block_stream_, out);
  out->append(block_priority_);
  out->append(block_);
  block_open_ = false;
  release(&block_);
}

Status HeaderBlockGuard::broken(const char* what) {
  refusal_ = Refusal::kFraming;
  return make_error(std::string("the service broke the HTTP/2 framing: ") + what);
}

Status HeaderBlockGuard::too_large() {
  refusal_ = Refusal::kSize;
  return make_error("received a header block larger than max (" + std::to_string(max_block_) +
                    " bytes)");
}

}  // namespace rpc
