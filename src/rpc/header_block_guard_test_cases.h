#pragma once
// The header block guard's cases, kept once: header_block_guard_test feeds
// them to the guard in pieces of several sizes, and the fuzz seed writer
// (fuzz/write_seeds.cc) starts the guard's fuzzing from the streams.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/header_block_guard.h"
#include "support/http2_frames.h"

namespace test_cases {

// Frame types and flags beyond those of tests/support.
namespace h2_extra {
inline constexpr std::uint8_t kPushPromise = 0x5;
inline constexpr std::uint8_t kPadded = 0x8;
inline constexpr std::uint8_t kPriority = 0x20;
}  // namespace h2_extra

// One frame: the 9-byte header (length, type, flags, stream) and `payload`.
// Built here rather than by tests/support's, which comes with a library the
// seed writer does not link.
inline std::string h2_frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream,
                            std::string_view payload = {}) {
  std::string out;
  for (int shift = 16; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((payload.size() >> shift) & 0xff));
  }
  out.push_back(static_cast<char>(type));
  out.push_back(static_cast<char>(flags));
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((stream >> shift) & (shift == 24 ? 0x7f : 0xff)));
  }
  out.append(payload);
  return out;
}

// The bound the cases' guard is made with.
inline constexpr std::size_t kGuardMaxBlock = 64;

// The service's opening SETTINGS frame, and a frame of a reply's data.
inline std::string guard_settings_frame() {
  return h2_frame(h2::kSettings, 0, 0, std::string(6, '\0'));
}
inline std::string guard_data_frame() {
  return h2_frame(h2::kData, h2::kEndStream, 1, "some reply bytes");
}

// Each case's input follows the service's opening SETTINGS frame, unless it
// is `from_start`.
struct HeaderBlockCase {
  const char* name;
  std::string in;
  std::string out;  // what the library gets after the SETTINGS frame, when no error
  const char* error = "";
  rpc::HeaderBlockGuard::Refusal refusal = rpc::HeaderBlockGuard::Refusal::kFraming;
  bool from_start = false;
};

inline std::vector<HeaderBlockCase> header_block_cases() {
  using Refusal = rpc::HeaderBlockGuard::Refusal;
  using h2_extra::kPadded;
  using h2_extra::kPriority;
  using h2_extra::kPushPromise;
  const std::string settings = guard_settings_frame();
  const std::string data = guard_data_frame();
  const std::uint8_t end_block = h2::kEndHeaders | h2::kEndStream;
  return {
      {"frames outside header blocks pass unchanged",
       settings + h2_frame(h2::kHeaders, h2::kEndHeaders, 1, "whole block") + data +
           h2_frame(h2::kPing, 0, 0, "12345678") + h2_frame(h2::kData, 0, 3),
       settings + h2_frame(h2::kHeaders, h2::kEndHeaders, 1, "whole block") + data +
           h2_frame(h2::kPing, 0, 0, "12345678") + h2_frame(h2::kData, 0, 3)},
      {"a block in many frames becomes one frame, end of stream kept",
       h2_frame(h2::kHeaders, h2::kEndStream, 1, "abc") + h2_frame(h2::kContinuation, 0, 1, "de") +
           h2_frame(h2::kContinuation, 0, 1) +
           h2_frame(h2::kContinuation, h2::kEndHeaders, 1, "f") + data,
       h2_frame(h2::kHeaders, end_block, 1, "abcdef") + data},
      {"padding is dropped and the priority field kept",
       h2_frame(h2::kHeaders, kPadded | kPriority, 5, std::string("\x02PPPPPab\0\0", 10)) +
           h2_frame(h2::kContinuation, h2::kEndHeaders, 5, "c"),
       h2_frame(h2::kHeaders, h2::kEndHeaders | kPriority, 5, "PPPPPabc")},
      {"a block of exactly the bound is passed",
       h2_frame(h2::kHeaders, 0, 1, std::string(60, 'x')) +
           h2_frame(h2::kContinuation, h2::kEndHeaders, 1, "yyyy"),
       h2_frame(h2::kHeaders, h2::kEndHeaders, 1, std::string(60, 'x') + "yyyy")},
      {"a block over the bound in its continuations",
       h2_frame(h2::kHeaders, 0, 1, std::string(60, 'x')) +
           h2_frame(h2::kContinuation, h2::kEndHeaders, 1, "yyyyy"),
       "", "received a header block larger than max (64 bytes)", Refusal::kSize},
      {"a whole block in one frame over the bound",
       h2_frame(h2::kHeaders, h2::kEndHeaders, 1, std::string(65, 'x')), "",
       "received a header block larger than max (64 bytes)", Refusal::kSize},
      {"a block in one frame passes without its padding, however long",
       h2_frame(h2::kHeaders, h2::kEndHeaders | kPadded, 1,
                "\xc8"
                "abc" +
                    std::string(200, '\0')),
       h2_frame(h2::kHeaders, h2::kEndHeaders, 1, "abc")},
      {"a block over the bound in its first frame",
       h2_frame(h2::kHeaders, 0, 1, std::string(65, 'x')), "",
       "received a header block larger than max (64 bytes)", Refusal::kSize},
      {"another frame inside a block", h2_frame(h2::kHeaders, 0, 1, "ab") + data, "",
       "the service broke the HTTP/2 framing: a header block was interrupted by another frame"},
      {"a continuation of another stream",
       h2_frame(h2::kHeaders, 0, 1, "ab") + h2_frame(h2::kContinuation, h2::kEndHeaders, 3, "c"),
       "", "the service broke the HTTP/2 framing: a header block was interrupted by another frame"},
      {"a continuation outside a block", h2_frame(h2::kContinuation, h2::kEndHeaders, 1, "c"), "",
       "the service broke the HTTP/2 framing: a CONTINUATION frame came outside a header block"},
      {"a push promise", h2_frame(kPushPromise, h2::kEndHeaders, 1, "\0\0\0\2ab"), "",
       "the service broke the HTTP/2 framing: a PUSH_PROMISE came, though pushes are turned off"},
      {"more padding than bytes",
       h2_frame(h2::kHeaders, kPadded, 1,
                "\x09"
                "ab"),
       "", "the service broke the HTTP/2 framing: a HEADERS frame has more padding than bytes"},
      {"a service that answers in HTTP/1.1", "HTTP/1.1 400 Bad Request\r\n\r\n", "",
       "the service does not speak HTTP/2: its first frame is not SETTINGS", Refusal::kNotHttp2,
       true},
      {"a service that opens with something else", data, "",
       "the service does not speak HTTP/2: its first frame is not SETTINGS", Refusal::kNotHttp2,
       true},
      {"a service that opens with a SETTINGS acknowledgement", h2_frame(h2::kSettings, h2::kAck, 0),
       "", "the service does not speak HTTP/2: its first frame is not SETTINGS", Refusal::kNotHttp2,
       true},
  };
}

// A case's whole stream, from the service's first byte.
inline std::string header_block_stream(const HeaderBlockCase& c) {
  return c.from_start ? c.in : guard_settings_frame() + c.in;
}

}  // namespace test_cases
