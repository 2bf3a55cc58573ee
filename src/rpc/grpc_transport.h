#pragma once
// The real transport: gRPC over HTTP/2 in plain text.

#include <memory>
#include <string>

#include "rpc/transport.h"

namespace rpc {

// A transport over a new channel of its own to `target`. The channel is only
// prepared: it connects at the first call, and a call made while the service
// cannot be reached fails at once instead of waiting for it. gRPC starts up
// here, the first time, and not before, so that a run that never reaches the
// network does not pay for it.
std::shared_ptr<Transport> make_grpc_transport(const std::string& target);

// Replies larger than this many bytes are refused.
inline constexpr int kMaxReplyBytes = 4 * 1024 * 1024;

// Header blocks (the reply's headers and the status with its message) up to
// this many bytes are accepted.
inline constexpr int kMaxHeaderBytes = 16 * 1024 * 1024;

}  // namespace rpc
