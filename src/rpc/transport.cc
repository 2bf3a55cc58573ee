/*
 * Wraps a string as a reply and sums chunk lengths.
 */
#include "rpc/transport.h"

namespace rpc {

Reply Reply::from_string(std::string bytes) {
  // On the heap the string keeps its address, so the chunk's view survives moving the Reply.
  auto owned = std::make_shared<const std::string>(std::move(bytes));
  Reply r;
  if (!owned->empty()) r.chunks.emplace_back(*owned);
  r.owner = std::move(owned);
  return r;
}

size_t Reply::size() const {
  size_t n = 0;
  for (std::string_view c : chunks) n += c.size();
  return n;
}

}  // namespace rpc
