#pragma once
// The one thing the call layer needs from the network: send request bytes to
// a method path and get back a status and the reply bytes. The real one
// speaks gRPC; tests put a scripted one in its place.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rpc {

// Outgoing metadata entries, in the order they are sent.
using Metadata = std::vector<std::pair<std::string, std::string>>;

// A call's outcome as the transport saw it: a gRPC status code (0 is
// success) and the status message.
struct CallStatus {
  int code = 0;
  std::string message;
  bool ok() const { return code == 0; }
};

// The reply's bytes, possibly in several pieces. `owner` keeps the storage
// behind `chunks` alive, so that a received buffer can be decoded where it
// lies instead of being copied into one string first.
struct Reply {
  std::vector<std::string_view> chunks;
  std::shared_ptr<const void> owner;

  // A reply made of one string, owned by the reply itself.
  static Reply from_string(std::string bytes);
  size_t size() const;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // One unary call. On success `*reply` holds the reply's bytes; on failure
  // it is left untouched.
  virtual CallStatus unary(const std::string& method_path, std::string_view request,
                           const Metadata& metadata, Reply* reply) = 0;
};

}  // namespace rpc
