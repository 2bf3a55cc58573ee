#include "rpc/chunk_stream.h"

#include <algorithm>

namespace rpc {

bool ChunkInputStream::Next(const void** data, int* size) {
  while (index_ < chunks_.size() && pos_ == chunks_[index_].size()) {
    ++index_;
    pos_ = 0;
  }
  if (index_ == chunks_.size()) return false;
  std::string_view c = chunks_[index_];
  *data = c.data() + pos_;
  *size = static_cast<int>(c.size() - pos_);
  count_ += *size;
  pos_ = c.size();
  return true;
}

// Only ever called right after Next, so the bytes given back all belong to
// the chunk handed out last.
void ChunkInputStream::BackUp(int count) {
  pos_ -= static_cast<size_t>(count);
  count_ -= count;
}

bool ChunkInputStream::Skip(int count) {
  while (count > 0) {
    if (index_ == chunks_.size()) return false;
    size_t avail = chunks_[index_].size() - pos_;
    if (avail == 0) {
      ++index_;
      pos_ = 0;
      continue;
    }
    size_t take = std::min(avail, static_cast<size_t>(count));
    pos_ += take;
    count_ += static_cast<int64_t>(take);
    count -= static_cast<int>(take);
  }
  return true;
}

}  // namespace rpc
