/*
 * Feeds hand-built HTTP/2 bytes to a FrameGuard and checks the reason it returns, where an empty
 * string means the connection may stay. Small helpers build the frames, and the fixture supplies
 * the default limits and a fixed start time. Each guard takes the opening bytes first, then
 * traffic through from_client and from_service, or a later moment through check_time. Time is
 * passed in as an argument, so refills and timeouts are tested without sleeping. A null third
 * constructor argument leaves out the bucket that guards can share.
 */
#include "permitd/transport/frame_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "permitd/transport/connection_opening.h"

namespace permitd {
namespace {

using namespace std::chrono_literals;

// Nine header bytes, big-endian: 24 bits of length, type, flags, 32 bits of stream; a length of
// 16384 becomes 00 40 00. The payload is filler, so only frame headers and sizes carry meaning
// here.
std::string frame(uint8_t type, uint8_t flags, uint32_t stream, size_t length = 0) {
  std::string out = {static_cast<char>(length >> 16), static_cast<char>(length >> 8),
                     static_cast<char>(length),       static_cast<char>(type),
                     static_cast<char>(flags),        static_cast<char>(stream >> 24),
                     static_cast<char>(stream >> 16), static_cast<char>(stream >> 8),
                     static_cast<char>(stream)};
  return out + std::string(length, 'x');
}

// Flag 0x4 ends the header block; callers pass 0x5 to end the client's side of the stream too.
std::string headers(uint32_t stream, uint8_t flags = 0x4) { return frame(0x1, flags, stream, 20); }
std::string repeated(const std::string& bytes, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += bytes;
  return out;
}
std::string rst(uint32_t stream) { return frame(0x3, 0, stream, 4); }
const std::string kAck = frame(0x4, 0x1, 0);
// Built from kAck, so it must stay below it: strings at namespace scope are initialised in the
// order they are written.
const std::string kOpening = std::string(kHttp2Preface) + frame(0x4, 0, 0, 6) + kAck;

class FrameGuardTest : public ::testing::Test {
 protected:
  GuardLimits limits;
  GuardTime t0 = GuardTime() + 1h;
};

// Byte streams of one client, fed at once; the guard either lets them pass
// or names why the connection goes.
TEST_F(FrameGuardTest, ClientPatternsOverALimitAreRefused) {
  std::string resets, pings, continuation, streams, window_updates;
  // Clients use odd stream numbers, so 1 to 239 makes 120 streams. Every pair has the same size,
  // which lets the cases below cut out exactly 32 or 33 of them.
  for (uint32_t s = 1; s < 2 * 120; s += 2) resets += headers(s) + rst(s);
  for (int i = 0; i < 60; ++i) pings += frame(0x6, 0, 0, 8);
  // No end-of-headers flag, so the block stays open: 100 bytes and three CONTINUATION frames make
  // 49252, and the fourth reaches 65636, past 65536.
  continuation = frame(0x1, 0, 1, 100);
  for (int i = 0; i < 5; ++i) continuation += frame(0x9, 0, 1, 16384);
  for (uint32_t s = 1; s < 2 * 65 + 1; s += 2) streams += headers(s);
  for (int i = 0; i < 2500; ++i) window_updates += frame(0x8, 0, 0, 4);
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;  // empty: allowed
  } cases[] = {
      {"120 resets at once", resets, "too many streams reset"},
      {"32 resets at once", resets.substr(0, resets.size() / 120 * 32), ""},
      {"33 resets at once", resets.substr(0, resets.size() / 120 * 33), "too many streams reset"},
      {"60 PINGs at once", pings, "too many PING or SETTINGS frames"},
      {"a header block of 82 KB", continuation, "a header block over 65536 bytes"},
      {"65 streams open", streams, "more than 64 streams open"},
      {"2500 WINDOW_UPDATEs", window_updates, "too many frames without data"},
      {"2500 HEADERS on one stream", headers(1) + repeated(headers(1), 2500),
       "too many frames without data"},
      {"64 streams open", streams.substr(0, 64 * headers(1).size()), ""},
  };
  for (const Case& c : cases) {
    // A new guard for each case, since what one case spends would otherwise count against the
    // next.
    FrameGuard g(limits, t0, nullptr);
    std::string got = g.from_client(kOpening, t0);
    // Split at an odd place: headers arrive in pieces.
    const size_t cut = c.bytes.size() / 3 + 1;
    // For 33 resets, 1386 bytes, the cut is at 463, one byte into the twelfth HEADERS. A refusal
    // of the first piece is kept, not overwritten by the second.
    if (got.empty()) got = g.from_client(std::string_view(c.bytes).substr(0, cut), t0);
    if (got.empty()) got = g.from_client(std::string_view(c.bytes).substr(cut), t0);
    EXPECT_EQ(got, c.reason) << c.name;
  }
}

// A client cannot dodge the count of resets by having the server reset its
// streams; a stream the server completed is no reset whoever closes it
// after.
TEST_F(FrameGuardTest, ResetsCountWhicheverSideSendsThem) {
  FrameGuard g(limits, t0, nullptr);
  ASSERT_EQ(g.from_client(kOpening, t0), "");
  std::string reason;
  for (uint32_t s = 1; s < 2 * 200 && reason.empty(); s += 2) {
    // 0x5 finishes the request, so what remains unfinished when the service resets the stream is
    // its reply.
    reason = g.from_client(headers(s, 0x5), t0);
    if (reason.empty()) reason = g.from_service(rst(s), t0);
  }
  EXPECT_EQ(reason, "too many streams reset");

  FrameGuard completed(limits, t0, nullptr);
  ASSERT_EQ(completed.from_client(kOpening, t0), "");
  for (uint32_t s = 1; s < 2 * 200; s += 2) {
    ASSERT_EQ(completed.from_client(headers(s, 0x5), t0), "");
    // The service's HEADERS end its side as well, so the stream is complete before either reset
    // arrives; 200 rounds would far exceed the burst of 32.
    ASSERT_EQ(completed.from_service(headers(s, 0x5) + rst(s), t0), "");
    ASSERT_EQ(completed.from_client(rst(s), t0), "");
  }
  EXPECT_EQ(completed.open_streams(), 0);
}

// A busy client sizes its windows with PINGs and WINDOW_UPDATEs as its
// calls go: thousands of calls at once are no flood.
TEST_F(FrameGuardTest, PingsAndWindowUpdatesOfCallsAtWorkAreAllowed) {
  FrameGuard g(limits, t0, nullptr);
  ASSERT_EQ(g.from_client(kOpening, t0), "");
  // Everything happens at t0, so no refill by time helps: 3000 PINGs against a burst of 50, and
  // 9000 other control frames against 2000.
  for (uint32_t s = 1; s < 2 * 3000; s += 2) {
    ASSERT_EQ(g.from_client(headers(s, 0x5) + frame(0x6, 0, 0, 8), t0), "") << s;
    ASSERT_EQ(g.from_service(frame(0x1, 0x4, s, 5) + frame(0x0, 0, s, 10) + headers(s, 0x5), t0),
              "");
    // Both sides have ended stream s by now, so its WINDOW_UPDATE arrives late and must still be
    // accepted.
    ASSERT_EQ(g.from_client(frame(0x8, 0, 0, 4) + frame(0x8, 0, s, 4) + frame(0x6, 0x1, 0, 8), t0),
              "")
        << s;
  }
}

TEST_F(FrameGuardTest, ResetsAreRefilledWithTime) {
  FrameGuard g(limits, t0, nullptr);
  ASSERT_EQ(g.from_client(kOpening, t0), "");
  // 33 a second after the burst of 32: 10 s of 30 a second pass.
  uint32_t s = 1;
  // The first 30 leave 2 of the burst, and each second's 33 more covers the next 30. The stream
  // number runs on across seconds because HTTP/2 does not allow reusing one.
  for (int second = 0; second < 10; ++second)
    for (int i = 0; i < 30; ++i, s += 2)
      ASSERT_EQ(g.from_client(headers(s) + rst(s), t0 + second * 1s), "") << second;
}

TEST_F(FrameGuardTest, ServiceWideResetsAreShared) {
  limits.service_resets_burst = 50;
  // A refill rate of 0 keeps the total at exactly 50. Declared before the guards that point to it,
  // so it outlives them.
  TokenBucket shared(limits.service_resets_burst, 0, t0);
  FrameGuard a(limits, t0, &shared), b(limits, t0, &shared);
  ASSERT_EQ(a.from_client(kOpening, t0), "");
  ASSERT_EQ(b.from_client(kOpening, t0), "");
  // Each stays within its own 32; together they pass the 50.
  std::string reason;
  for (uint32_t s = 1; s < 2 * 30; s += 2) ASSERT_EQ(a.from_client(headers(s) + rst(s), t0), "");
  int taken = 0;
  for (uint32_t s = 1; s < 2 * 30 && reason.empty(); s += 2, ++taken)
    reason = b.from_client(headers(s) + rst(s), t0);
  EXPECT_EQ(reason, "too many streams reset service-wide");
  // The first guard took 30 of the 50, so 20 more pass and the 21st is refused; the loop's
  // increment counts the refused one too.
  EXPECT_EQ(taken, 21);
}

// At the published numbers: two connections each resetting the 32 they
// may at once use up the service's 64, and a third's first reset is one
// too many.
TEST_F(FrameGuardTest, ServiceWideResetsComeInABurstOf64) {
  TokenBucket shared(limits.service_resets_burst, limits.service_resets_per_second, t0);
  FrameGuard a(limits, t0, &shared), b(limits, t0, &shared), c(limits, t0, &shared);
  std::string resets;
  for (uint32_t s = 1; s < 2 * 32; s += 2) resets += headers(s) + rst(s);
  for (FrameGuard* g : {&a, &b, &c}) ASSERT_EQ(g->from_client(kOpening, t0), "");
  EXPECT_EQ(a.from_client(resets, t0), "");
  EXPECT_EQ(b.from_client(resets, t0), "");
  EXPECT_EQ(c.from_client(headers(1) + rst(1), t0), "too many streams reset service-wide");
}

TEST_F(FrameGuardTest, TimeLimits) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;  // after the slow-client time, nothing else sent
  } cases[] = {
      {"everything finished", kOpening + headers(1, 0x5), ""},
      {"SETTINGS not acknowledged", std::string(kHttp2Preface) + frame(0x4, 0, 0),
       "SETTINGS not acknowledged in time"},
      {"a frame begun", kOpening + frame(0x8, 0, 0, 4).substr(0, 10),
       "a frame not finished in time"},
      {"a request without its end", kOpening + headers(1), "a request not finished in time"},
      {"a request's data without its end", kOpening + headers(1) + frame(0x0, 0, 1, 5),
       "a request not finished in time"},
  };
  for (const Case& c : cases) {
    FrameGuard g(limits, t0, nullptr);
    ASSERT_EQ(g.from_client(c.bytes, t0), "") << c.name;
    // All three timeouts default to 10 s, and the limit itself is already too late: 9 s passes, 10
    // s does not.
    EXPECT_EQ(g.check_time(t0 + 9s), "") << c.name;
    EXPECT_EQ(g.check_time(t0 + 10s), c.reason) << c.name;
  }
}

TEST_F(FrameGuardTest, AFrameHeldUpByTheServerIsNotTheClientsFault) {
  FrameGuard g(limits, t0, nullptr);
  ASSERT_EQ(g.from_client(kOpening + frame(0x0, 0x1, 0, 100).substr(0, 50), t0), "");
  // Restarts the wait for the half-sent frame at 8 s, moving its end from 10 s to 18 s; hence 12 s
  // passes below.
  g.hold_frame_clock(t0 + 8s);
  EXPECT_EQ(g.check_time(t0 + 12s), "");
  EXPECT_EQ(g.check_time(t0 + 18s), "a frame not finished in time");
}

}  // namespace
}  // namespace permitd
