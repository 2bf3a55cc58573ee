#pragma once
// A reply kept as one run of bytes, for reading it where it lies: a reply
// that arrived in one piece is used as it is, one in several pieces is
// joined once.

#include <string>
#include <string_view>

#include "rpc/transport.h"
#include "util/large_buffer.h"

namespace rpc {

class ReplyBytes {
 public:
  ReplyBytes() = default;
  // `large`: the reply may be large (megabytes), and is then worth
  // receiving into memory on huge pages (see rpc::call).
  explicit ReplyBytes(bool large) : large_(large) {}
  bool large() const { return large_; }

  // Takes over `reply`.
  void assign(Reply reply);
  std::string_view view() const { return view_; }

 private:
  bool large_ = false;
  Reply reply_;
  LargeBuffer joined_;
  std::string joined_fallback_;  // where no large mapping could be had
  std::string_view view_;
};

}  // namespace rpc
