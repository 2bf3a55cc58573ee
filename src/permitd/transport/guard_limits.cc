/*
 * Renders the limits as English text, one topic a line, taking the figures from the same values
 * the code is configured with so that the two cannot drift apart.
 */
#include "permitd/transport/guard_limits.h"

namespace permitd {
namespace {

// Drops any fraction, so 2.5 would read "2"; std::to_string on a double would print six decimals
// instead.
std::string number(double v) { return std::to_string(static_cast<long long>(v)); }

}  // namespace

// Most figures come from the argument and follow a changed GuardLimits, but the metadata size, the
// crowd size and the kept memory are compile-time constants. Every line, the last included, ends
// in a newline.
std::string guard_limits_text(const GuardLimits& l) {
  return "streams open on one connection: " + number(l.max_streams_per_connection) +
         "; in all: " + number(l.max_open_streams) + "\n" +
         "streams still waiting for their request, in all: " + number(l.max_waiting_streams) +
         "\n" + "streams reset (by either side) on one connection: " + number(l.resets_burst) +
         ", then " + number(l.resets_per_second) + " a second\n" +
         "streams reset in all: " + number(l.service_resets_burst) + ", then " +
         number(l.service_resets_per_second) + " a second\n" +
         "PING and SETTINGS frames: " + number(l.pings_burst) + ", then " +
         number(l.pings_per_second) + " a second\n" +
         "other frames without data: " + number(l.control_frames_burst) + ", then " +
         number(l.control_frames_per_second) + " a second\n" +
         "one header block: " + number(static_cast<double>(l.max_header_block_bytes)) +
         " bytes; metadata of one call: " + number(kMaxMetadataBytes) + " bytes\n" +
         "replies held for a client that does not read: " +
         number(static_cast<double>(l.reply_buffer_bytes)) + " bytes\n" + "after " +
         number(kCrowd) + " connections or calls at once: memory handed back, once a second\n" +
         "otherwise freed memory kept for the next calls: " + number(kKeptFreeBytes) + " bytes\n";
}

}  // namespace permitd
