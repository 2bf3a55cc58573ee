#pragma once
// Reads a reply that arrived in several pieces as one byte stream, so that
// protobuf can decode it where it lies.

#include <google/protobuf/io/zero_copy_stream.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace rpc {

class ChunkInputStream final : public google::protobuf::io::ZeroCopyInputStream {
 public:
  // `chunks` must outlive the stream.
  explicit ChunkInputStream(const std::vector<std::string_view>& chunks) : chunks_(chunks) {}

  bool Next(const void** data, int* size) override;
  void BackUp(int count) override;
  bool Skip(int count) override;
  int64_t ByteCount() const override { return count_; }

 private:
  const std::vector<std::string_view>& chunks_;
  size_t index_ = 0;  // chunk being read
  size_t pos_ = 0;    // bytes of it already handed out
  int64_t count_ = 0;
};

}  // namespace rpc
