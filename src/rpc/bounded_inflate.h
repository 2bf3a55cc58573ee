#pragma once
// Inflating a compressed reply without ever holding more of it than the
// receive limit allows.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace rpc {

enum class Compression { kDeflate, kGzip };  // zlib-wrapped, gzip-wrapped

// The inflated bytes of `pieces` (one compressed message in several pieces).
// Inflating stops as soon as the output passes `limit` bytes, which then
// gives `too_large` and no bytes: a reply of a few MiB may inflate to GiB.
// Data that does not inflate, or ends early, fails with a reason.
struct Inflated {
  std::string bytes;
  bool too_large = false;
};
Result<Inflated> inflate_bounded(const std::vector<std::string_view>& pieces,
                                 Compression compression, std::size_t limit);

}  // namespace rpc
