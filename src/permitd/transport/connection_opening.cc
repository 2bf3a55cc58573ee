#include "permitd/transport/connection_opening.h"

namespace permitd {

Opening judge_opening(std::string_view bytes) {
  const size_t n = std::min(bytes.size(), kHttp2Preface.size());
  if (bytes.substr(0, n) != kHttp2Preface.substr(0, n)) return Opening::kRefused;
  if (bytes.size() < kOpeningBytes) return Opening::kIncomplete;
  // The frame type is the fourth byte of the frame header; 4 is SETTINGS.
  return bytes[kHttp2Preface.size() + 3] == 0x04 ? Opening::kReady : Opening::kRefused;
}

}  // namespace permitd
