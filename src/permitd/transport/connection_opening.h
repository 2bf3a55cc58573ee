#pragma once
// What the first bytes of a new connection say. A gRPC client opens with the
// HTTP/2 preface and its SETTINGS frame at once; a connection is handed to
// the server only after both, so that one that never gets that far cannot
// hold a descriptor for long.

#include <cstddef>
#include <string_view>

namespace permitd {

// The client preface and the 9-byte header of the frame after it.
inline constexpr std::string_view kHttp2Preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
inline constexpr size_t kOpeningBytes = kHttp2Preface.size() + 9;

enum class Opening {
  kIncomplete,  // a prefix of a good opening: wait for more
  kReady,       // the preface and a SETTINGS frame header
  kRefused,     // anything else: not a client of this service
};

// Judges the first bytes received, `bytes` (at most kOpeningBytes of them
// are looked at).
Opening judge_opening(std::string_view bytes);

}  // namespace permitd
