/*
 * Runs judge_opening over a table of openings, from nothing at all to more than it needs, and
 * checks the verdict on each.
 */
#include "permitd/transport/connection_opening.h"

#include <gtest/gtest.h>

#include <string>

namespace permitd {
namespace {

TEST(ConnectionOpening, JudgesThePrefaceAndTheFrameAfterIt) {
  const std::string preface(kHttp2Preface);
  // The length is passed because the bytes contain zeros, which would end a C string. The fourth
  // byte is the frame type: 4 here, 6 in `ping`.
  const std::string settings("\x00\x00\x00\x04\x00\x00\x00\x00\x00", 9);
  const std::string ping("\x00\x00\x08\x06\x00\x00\x00\x00\x00", 9);
  // A full opening is 24 + 9 = 33 bytes. With four header bytes (28) the type is already known,
  // yet the verdict is still to wait.
  const struct {
    std::string bytes;
    Opening want;
  } cases[] = {
      {"", Opening::kIncomplete},
      {"PRI * HT", Opening::kIncomplete},
      {preface, Opening::kIncomplete},  // the preface alone is not enough
      {preface + settings.substr(0, 4), Opening::kIncomplete},
      {preface + settings, Opening::kReady},
      {preface + settings + "more frames", Opening::kReady},
      {preface + ping, Opening::kRefused},
      {"GET / HTTP/1.1\r\n", Opening::kRefused},
      {"PRI * HTTP/1.1", Opening::kRefused},
      {"\x16\x03\x01", Opening::kRefused},  // a TLS hello on a plain port
  };
  for (const auto& c : cases)
    EXPECT_EQ(judge_opening(c.bytes), c.want) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace permitd
