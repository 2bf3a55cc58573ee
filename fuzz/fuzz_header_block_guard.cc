// Every byte the service sends passes through the header block guard before
// the gRPC library parses it. However reads cut the bytes, the guard must
// give what it gives for them whole. What it passes on must be frames the
// library was set up for (no CONTINUATION, no PUSH_PROMISE, every header
// block in one frame within the bound), carrying the service's frames and
// header blocks unaltered and never held back; after an error it passes
// nothing more.
//
// Input: a byte for the bound (0 to 255), a byte for the size of the reads
// (1 to 256), then the service's bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "rpc/header_block_guard.h"

namespace {

using rpc::HeaderBlockGuard;
using Refusal = HeaderBlockGuard::Refusal;

constexpr std::uint8_t kHeaders = 0x1;
constexpr std::uint8_t kSettings = 0x4;
constexpr std::uint8_t kPushPromise = 0x5;
constexpr std::uint8_t kContinuation = 0x9;
constexpr std::uint8_t kAck = 0x1;
constexpr std::uint8_t kEndStream = 0x1;
constexpr std::uint8_t kEndHeaders = 0x4;
constexpr std::uint8_t kPadded = 0x8;
constexpr std::uint8_t kPriority = 0x20;
constexpr std::size_t kFrameHeaderBytes = 9;
constexpr std::size_t kPriorityBytes = 5;

struct Outcome {
  std::string out;
  std::string error;  // empty when every byte was taken
  Refusal refusal = Refusal::kNone;
  std::size_t fed = 0;  // bytes handed to the guard, the refused read's included
};

Outcome feed(HeaderBlockGuard& guard, std::string_view in, std::size_t piece) {
  Outcome o;
  while (o.fed < in.size()) {
    const std::string_view read = in.substr(o.fed, piece);
    o.fed += read.size();
    if (Status st = guard.feed(read, &o.out); !st.ok()) {
      FUZZ_CHECK(!st.message().empty(), "an error without a message");
      o.error = st.message();
      o.refusal = guard.refusal();
      break;
    }
  }
  return o;
}

struct Frame {
  std::size_t length;  // as its header says
  std::uint8_t type;
  std::uint8_t flags;
  std::uint32_t stream;
  std::string_view bytes;    // header and payload, as far as they came
  std::string_view payload;  // as far as it came
  bool whole() const { return payload.size() == length; }
};

// The frames of `bytes`; the last may be cut short. `cut_header` gets the
// bytes of a frame header cut short at the end.
std::vector<Frame> frames(std::string_view bytes, std::string_view* cut_header) {
  std::vector<Frame> fs;
  while (bytes.size() >= kFrameHeaderBytes) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    Frame f{};
    f.length = std::size_t{b(0)} << 16 | std::size_t{b(1)} << 8 | b(2);
    f.type = b(3);
    f.flags = b(4);
    f.stream = (std::uint32_t{b(5)} & 0x7f) << 24 | std::uint32_t{b(6)} << 16 |
               std::uint32_t{b(7)} << 8 | b(8);
    f.bytes = bytes.substr(0, kFrameHeaderBytes + f.length);
    f.payload = f.bytes.substr(kFrameHeaderBytes);
    bytes.remove_prefix(f.bytes.size());
    fs.push_back(f);
  }
  *cut_header = bytes;
  return fs;
}

// A HEADERS frame's priority field and header block fragment, padding
// dropped; false when its padding or priority flags do not fit its payload.
bool headers_parts(const Frame& f, std::string_view* priority, std::string_view* fragment) {
  std::string_view p = f.payload;
  std::size_t padding = 0;
  if ((f.flags & kPadded) != 0) {
    if (p.empty()) return false;
    padding = static_cast<std::uint8_t>(p[0]);
    p.remove_prefix(1);
  }
  *priority = {};
  if ((f.flags & kPriority) != 0) {
    if (p.size() < kPriorityBytes) return false;
    *priority = p.substr(0, kPriorityBytes);
    p.remove_prefix(kPriorityBytes);
  }
  if (p.size() < padding) return false;
  *fragment = p.substr(0, p.size() - padding);
  return true;
}

// What whole frames carry once each header block is read as one: a frame
// outside blocks as its bytes; a block as its stream (the reserved bit
// ignored, as the library does), its END_STREAM and PRIORITY flags, its priority field and its
// fragments joined. A block not ended by the last frame is left out. `broken` tells whether the
// framing broke (a block interrupted, a CONTINUATION outside one, a block's first frame whose flags
// do not fit it); what follows is not read.
struct Carried {
  std::vector<std::string> items;
  bool broken = false;
};

Carried carried(const std::vector<Frame>& fs) {
  Carried c;
  std::string block;
  bool open = false;
  std::uint32_t block_stream = 0;
  for (const Frame& f : fs) {
    if (!f.whole()) break;
    if (open) {
      if (f.type != kContinuation || f.stream != block_stream) {
        c.broken = true;
        break;
      }
      block.append(f.payload);
      if ((f.flags & kEndHeaders) != 0) {
        c.items.push_back(block);
        open = false;
      }
      continue;
    }
    if (f.type == kContinuation) {
      c.broken = true;
      break;
    }
    std::string_view priority;
    std::string_view fragment;
    if (f.type == kHeaders && headers_parts(f, &priority, &fragment)) {
      block = "block " + std::to_string(f.stream) + ' ';
      block.push_back(static_cast<char>(f.flags & (kEndStream | kPriority)));
      block.append(priority);
      block.append(fragment);
      block_stream = f.stream;
      open = (f.flags & kEndHeaders) == 0;
      if (!open) c.items.push_back(block);
    } else if (f.type == kHeaders && (f.flags & kEndHeaders) == 0) {
      c.broken = true;
      break;
    } else {
      // Any other frame, or a whole block in one frame that the library
      // is left to refuse.
      c.items.push_back("frame " + std::string(f.bytes));
    }
  }
  return c;
}

bool is_prefix(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// A frame header cut short at the end never reaches the library, nor does
// a HEADERS frame before it has come whole, nor a frame of a block not
// ended yet.
bool passed_as_it_comes(const std::vector<Frame>& fs) {
  bool open = false;
  for (const Frame& f : fs) {
    if (!f.whole()) return !open && f.type != kHeaders;
    if (f.type == kHeaders) open = (f.flags & kEndHeaders) == 0;
    if (f.type == kContinuation && (f.flags & kEndHeaders) != 0) open = false;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::size_t bound = data[0];
  const std::size_t piece = std::size_t{data[1]} + 1;
  const std::string_view in = fuzz_text(data + 2, size - 2);

  HeaderBlockGuard whole_guard(bound);
  const Outcome whole = feed(whole_guard, in, std::max<std::size_t>(in.size(), 1));
  HeaderBlockGuard guard(bound);
  const Outcome cut = feed(guard, in, piece);
  FUZZ_CHECK(cut.out == whole.out, "reads cut elsewhere changed the output");
  FUZZ_CHECK(cut.error == whole.error, "reads cut elsewhere changed the error");
  FUZZ_CHECK(cut.refusal == whole.refusal, "reads cut elsewhere changed the refusal");
  FUZZ_CHECK((cut.refusal == Refusal::kNone) == cut.error.empty(), "refusal kind and error differ");
  FUZZ_CHECK(cut.out.size() <= cut.fed, "more bytes passed on than came in");

  std::string_view in_cut_header;
  std::string_view out_cut_header;
  const std::vector<Frame> in_frames = frames(in, &in_cut_header);
  const std::vector<Frame> out_frames = frames(cut.out, &out_cut_header);
  FUZZ_CHECK(out_cut_header.empty(), "a frame header cut short was passed on");

  // The frames passed on are what the library's limits were set for.
  std::size_t largest_fragment = 0;
  std::size_t largest_payload = 0;
  for (const Frame& f : out_frames) {
    FUZZ_CHECK(f.type != kContinuation, "a CONTINUATION frame was passed on");
    FUZZ_CHECK(f.type != kPushPromise, "a PUSH_PROMISE was passed on");
    if (f.type != kHeaders) continue;
    FUZZ_CHECK((f.flags & kEndHeaders) != 0, "a header block was passed on unended");
    FUZZ_CHECK(f.length <= HeaderBlockGuard::joined_frame_limit(bound),
               "a HEADERS frame over the library's frame limit was passed on");
    largest_payload = std::max(largest_payload, f.length);
    std::string_view priority;
    std::string_view fragment;
    if (f.whole() && headers_parts(f, &priority, &fragment)) {
      FUZZ_CHECK(fragment.size() <= bound, "a header block over the bound was passed on");
      largest_fragment = std::max(largest_fragment, fragment.size());
    }
  }
  FUZZ_CHECK(guard.largest_block() >= largest_fragment && guard.largest_block() <= largest_payload,
             "the largest block is not one that was passed on");
  if (!out_frames.empty()) {
    FUZZ_CHECK(out_frames[0].type == kSettings && (out_frames[0].flags & kAck) == 0,
               "the first frame passed on is not SETTINGS");
  }

  // What was passed on is what came, blocks joined; nothing that may pass
  // is held back.
  const Carried in_carried = carried(in_frames);
  const Carried out_carried = carried(out_frames);
  FUZZ_CHECK(!out_carried.broken, "the frames passed on are broken");
  if (cut.error.empty()) {
    FUZZ_CHECK(!in_carried.broken, "broken framing was taken");
    FUZZ_CHECK(out_carried.items == in_carried.items, "frames or blocks were altered");
    const std::string_view in_last = in_frames.empty() ? "" : in_frames.back().bytes;
    const std::string_view out_last = out_frames.empty() ? "" : out_frames.back().bytes;
    const bool out_cut = !out_frames.empty() && !out_frames.back().whole();
    if (in_cut_header.empty() && passed_as_it_comes(in_frames)) {
      FUZZ_CHECK(out_cut && out_last == in_last, "a frame that came in part was held back");
    } else {
      FUZZ_CHECK(!out_cut, "part of a frame that must wait was passed on");
    }
  } else {
    FUZZ_CHECK(out_frames.empty() || out_frames.back().whole(),
               "an error came in the middle of a frame passed on");
    FUZZ_CHECK(is_prefix(out_carried.items, in_carried.items),
               "frames or blocks were altered before an error");
  }

  // After an error, nothing more is taken or passed on.
  if (!cut.error.empty()) {
    std::string out = cut.out;
    const std::string more =
        std::string(in.substr(cut.fed)) + std::string("\0\0\0\x04\0\0\0\0\0", 9);
    FUZZ_CHECK(!guard.feed(more, &out).ok(), "bytes were taken after an error");
    FUZZ_CHECK(out == cut.out, "bytes were passed on after an error");
    FUZZ_CHECK(guard.refusal() == cut.refusal, "the refusal changed after an error");
  }
  return 0;
}
