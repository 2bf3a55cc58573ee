#include "rpc/header_block_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/http2_frames.h"

namespace rpc {
namespace {

constexpr std::uint8_t kPushPromise = 0x5;
constexpr std::uint8_t kPadded = 0x8;
constexpr std::uint8_t kPriority = 0x20;

using h2::frame;

struct Outcome {
  std::string out;
  std::string error;  // empty when every byte was taken
  HeaderBlockGuard::Refusal refusal = HeaderBlockGuard::Refusal::kNone;
};

// Feeds `in` in pieces of `piece` bytes, as reads of any size may cut it.
Outcome run(const std::string& in, std::size_t piece, std::size_t max_block = 64) {
  HeaderBlockGuard guard(max_block);
  Outcome o;
  for (std::size_t at = 0; at < in.size(); at += piece) {
    Status st = guard.feed(std::string_view(in).substr(at, piece), &o.out);
    if (!st.ok()) {
      o.error = st.message();
      o.refusal = guard.refusal();
      break;
    }
  }
  return o;
}

const std::string kSettings = frame(h2::kSettings, 0, 0, std::string(6, '\0'));
const std::string kData = frame(h2::kData, h2::kEndStream, 1, "some reply bytes");

using Refusal = HeaderBlockGuard::Refusal;

// Each case's input follows the service's opening SETTINGS frame, unless it
// is `from_start`.
struct Case {
  const char* name;
  std::string in;
  std::string out;  // what the library gets after the SETTINGS frame, when no error
  const char* error = "";
  Refusal refusal = Refusal::kFraming;
  bool from_start = false;
};

std::vector<Case> cases() {
  const std::uint8_t end_block = h2::kEndHeaders | h2::kEndStream;
  return {
      {"frames outside header blocks pass unchanged",
       kSettings + frame(h2::kHeaders, h2::kEndHeaders, 1, "whole block") + kData +
           frame(h2::kPing, 0, 0, "12345678") + frame(h2::kData, 0, 3),
       kSettings + frame(h2::kHeaders, h2::kEndHeaders, 1, "whole block") + kData +
           frame(h2::kPing, 0, 0, "12345678") + frame(h2::kData, 0, 3)},
      {"a block in many frames becomes one frame, end of stream kept",
       frame(h2::kHeaders, h2::kEndStream, 1, "abc") + frame(h2::kContinuation, 0, 1, "de") +
           frame(h2::kContinuation, 0, 1) + frame(h2::kContinuation, h2::kEndHeaders, 1, "f") +
           kData,
       frame(h2::kHeaders, end_block, 1, "abcdef") + kData},
      {"padding is dropped and the priority field kept",
       frame(h2::kHeaders, kPadded | kPriority, 5, std::string("\x02PPPPPab\0\0", 10)) +
           frame(h2::kContinuation, h2::kEndHeaders, 5, "c"),
       frame(h2::kHeaders, h2::kEndHeaders | kPriority, 5, "PPPPPabc")},
      {"a block of exactly the bound is passed",
       frame(h2::kHeaders, 0, 1, std::string(60, 'x')) +
           frame(h2::kContinuation, h2::kEndHeaders, 1, "yyyy"),
       frame(h2::kHeaders, h2::kEndHeaders, 1, std::string(60, 'x') + "yyyy")},
      {"a block over the bound in its continuations",
       frame(h2::kHeaders, 0, 1, std::string(60, 'x')) +
           frame(h2::kContinuation, h2::kEndHeaders, 1, "yyyyy"),
       "", "received a header block larger than max (64 bytes)", Refusal::kSize},
      {"a whole block in one frame over the bound",
       frame(h2::kHeaders, h2::kEndHeaders, 1, std::string(64 + 5 + 256 + 1, 'x')), "",
       "received a header block larger than max (64 bytes)", Refusal::kSize},
      {"a block over the bound in its first frame", frame(h2::kHeaders, 0, 1, std::string(65, 'x')),
       "", "received a header block larger than max (64 bytes)", Refusal::kSize},
      {"another frame inside a block", frame(h2::kHeaders, 0, 1, "ab") + kData, "",
       "the service broke the HTTP/2 framing: a header block was interrupted by another frame"},
      {"a continuation of another stream",
       frame(h2::kHeaders, 0, 1, "ab") + frame(h2::kContinuation, h2::kEndHeaders, 3, "c"), "",
       "the service broke the HTTP/2 framing: a header block was interrupted by another frame"},
      {"a continuation outside a block", frame(h2::kContinuation, h2::kEndHeaders, 1, "c"), "",
       "the service broke the HTTP/2 framing: a CONTINUATION frame came outside a header block"},
      {"a push promise", frame(kPushPromise, h2::kEndHeaders, 1, "\0\0\0\2ab"), "",
       "the service broke the HTTP/2 framing: a PUSH_PROMISE came, though pushes are turned off"},
      {"more padding than bytes",
       frame(h2::kHeaders, kPadded, 1,
             "\x09"
             "ab"),
       "", "the service broke the HTTP/2 framing: a HEADERS frame has more padding than bytes"},
      {"a service that answers in HTTP/1.1", "HTTP/1.1 400 Bad Request\r\n\r\n", "",
       "the service does not speak HTTP/2: its first frame is not SETTINGS", Refusal::kNotHttp2,
       true},
      {"a service that opens with something else", kData, "",
       "the service does not speak HTTP/2: its first frame is not SETTINGS", Refusal::kNotHttp2,
       true},
      {"a service that opens with a SETTINGS acknowledgement", frame(h2::kSettings, h2::kAck, 0),
       "", "the service does not speak HTTP/2: its first frame is not SETTINGS", Refusal::kNotHttp2,
       true},
  };
}

TEST(HeaderBlockGuard, JoinsBlocksPassesTheRestAndRefusesBrokenOrLargeBlocks) {
  for (const Case& c : cases()) {
    const std::string in = c.from_start ? c.in : kSettings + c.in;
    // Every cut of the input gives the same result: reads end anywhere.
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{4}, std::size_t{9}, std::size_t{10}, in.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const Outcome o = run(in, piece);
      EXPECT_EQ(o.error, c.error);
      EXPECT_EQ(o.refusal, *c.error == '\0' ? Refusal::kNone : c.refusal);
      // Nothing of a refused block reaches the library.
      if (o.error.empty()) {
        EXPECT_EQ(o.out, kSettings + c.out);
      } else {
        EXPECT_EQ(o.out.find("xxxx"), std::string::npos);
      }
    }
  }
}

TEST(HeaderBlockGuard, RefusesEverythingAfterAnError) {
  HeaderBlockGuard guard(64);
  std::string out;
  ASSERT_TRUE(guard.feed(kSettings, &out).ok());
  ASSERT_FALSE(guard.feed(frame(h2::kContinuation, 0, 1, "c"), &out).ok());
  EXPECT_FALSE(guard.feed(kSettings, &out).ok());
  EXPECT_EQ(out, kSettings);
}

}  // namespace
}  // namespace rpc
