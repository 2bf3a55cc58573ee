/*
 * Exposes a reply as one contiguous view, copying only when it came in several pieces.
 */
#include "rpc/reply_bytes.h"

#include <cstring>
#include <utility>

namespace rpc {

void ReplyBytes::assign(Reply reply) {
  reply_ = std::move(reply);
  joined_ = LargeBuffer();
  joined_fallback_.clear();
  view_ = {};
  if (reply_.chunks.size() == 1) {
    // reply_ must stay held here: its owner keeps the viewed bytes alive.
    view_ = reply_.chunks.front();
    return;
  }
  const size_t size = reply_.size();
  if (size == 0) return;
  joined_ = LargeBuffer(size);
  char* p = joined_.data();
  if (p == nullptr) {
    joined_fallback_.resize(size);
    p = joined_fallback_.data();
  }
  view_ = std::string_view(p, size);
  // Pieces "ab", "", "cde" land at offsets 0, 2 and 2.
  for (std::string_view c : reply_.chunks) {
    std::memcpy(p, c.data(), c.size());
    p += c.size();
  }
  // The pieces are no longer needed; their memory goes back now.
  reply_ = Reply();
}

}  // namespace rpc
