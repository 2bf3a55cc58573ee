#pragma once
// The real transport: gRPC over HTTP/2 in plain text.

#include <cstddef>
#include <memory>
#include <string>

#include "rpc/proxy_settings.h"
#include "rpc/transport.h"

namespace rpc {

// A transport over a connection of its own to `target` (as dial_address
// gives it), through the proxy that `proxy` names for it. Nothing is looked
// up or dialled here: the connection is made at the first call, and a call
// made while the service cannot be reached fails at once with Unavailable
// instead of waiting for it. gRPC starts up here, the first time, and not
// before, so that a run that never reaches the network does not pay for it.
std::shared_ptr<Transport> make_grpc_transport(const std::string& target,
                                               const ProxySettings& proxy);

// Replies larger than this many bytes are refused.
inline constexpr int kMaxReplyBytes = 4 * 1024 * 1024;

// Header blocks (the reply's headers and the status with its message) up to
// this many bytes are accepted.
inline constexpr int kMaxHeaderBytes = 16 * 1024 * 1024;

// A header block as it comes over the wire, before it is decoded, is
// refused beyond this many bytes. gRPC's header parser takes time that grows
// with the square of a block's size once the block spans several reads of
// the connection, most of it in page faults on the copies it makes: with
// the heap as it starts, 3 MiB took 0.4 s, 6 MiB 1.8 s and 15 MiB 7 s here.
// With the heap prepared for a large block (see GuardedLink) 4 MiB takes
// about 0.2 s of processor time, and a status message of a few MiB still
// arrives whole.
inline constexpr std::size_t kMaxHeaderBlockBytes = std::size_t{4} << 20;

}  // namespace rpc
