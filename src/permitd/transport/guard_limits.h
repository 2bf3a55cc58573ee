#pragma once
// The limits that keep one connection, or a crowd of them, from starving the
// others. Every client here may come from the same address, so the limits
// are per connection and service-wide, never per address.

#include <chrono>
#include <cstddef>
#include <string>

namespace permitd {

// Calls open at once on one connection; a client queues the rest. This is
// what bounds the threads for the usual load of a few connections.
inline constexpr int kMaxStreamsPerConnection = 64;
// The largest header block (HEADERS and its CONTINUATION frames) a client
// may send. gRPC's own limit on the metadata it accepts is far lower; this
// one stops a block that never ends before gRPC has to hold it.
inline constexpr size_t kMaxHeaderBlockBytes = size_t{64} * 1024;
// The metadata gRPC accepts on one call.
inline constexpr int kMaxMetadataBytes = 16 * 1024;
// This many connections, or calls, open at once make a crowd: what a crowd
// took is handed back to the system, at most once a second while it lasts
// and until no call of it is left running. Handing memory back costs the
// next large reply its pages again, at 15-30 us a page fault: clients
// calling one after another, however many, are no reason to.
inline constexpr int kCrowd = 16;
// Otherwise freed memory up to this much stays at the top of the heap for
// the calls to come (see heap_return.h).
inline constexpr int kKeptFreeBytes = 64 << 20;

struct GuardLimits {
  // A connection must acknowledge the service's SETTINGS this soon after
  // it is handed over, finish each frame it begins this soon, and send the
  // whole request of each call this soon after opening it.
  std::chrono::milliseconds settings_ack_timeout{10'000};
  std::chrono::milliseconds frame_timeout{10'000};
  std::chrono::milliseconds request_timeout{10'000};
  // Replies waiting for a client that does not read are held up to
  // reply_buffer_bytes; a connection whose replies cannot move for
  // stalled_reply_timeout is closed.
  size_t reply_buffer_bytes = size_t{64} * 1024;
  size_t request_buffer_bytes = size_t{32} * 1024;
  std::chrono::milliseconds stalled_reply_timeout{10'000};

  // Streams that end without a completed call (reset by either side): a
  // burst, then a steady rate a second.
  double resets_burst = 32;
  double resets_per_second = 33;
  // PING and SETTINGS frames from the client.
  double pings_burst = 50;
  double pings_per_second = 10;
  // Every other frame that carries no call's data (WINDOW_UPDATE, PRIORITY,
  // PING acknowledgements, empty DATA, unknown types).
  double control_frames_burst = 2000;
  double control_frames_per_second = 1000;

  int max_streams_per_connection = kMaxStreamsPerConnection;
  size_t max_header_block_bytes = kMaxHeaderBlockBytes;

  // Service-wide: connections at once (beyond it an idle one makes room, or
  // the newcomer is turned away), streams open at once, streams still
  // waiting for their request, and resets of all connections together.
  int max_connections = 512;
  int max_open_streams = 1024;
  int max_waiting_streams = 256;
  // A reset call still takes a server thread for a moment, so a burst of
  // them stays well below the threads calls run on (kMaxServerThreads):
  // at 1,000 a burst left a normal call refused now and then.
  double service_resets_burst = 64;
  double service_resets_per_second = 200;
};

}  // namespace permitd

namespace permitd {

// The fixed limits of `limits`, one per line, for the help and the manual.
std::string guard_limits_text(const GuardLimits& limits);

}  // namespace permitd
