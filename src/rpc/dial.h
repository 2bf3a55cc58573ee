#pragma once
// Making the connection a plan describes: names looked up the way the host
// looks them up, each address tried in turn, and the HTTP CONNECT tunnel when
// the plan goes through a proxy.

#include <chrono>
#include <string>

#include "rpc/dial_plan.h"
#include "util/result.h"

namespace rpc {

struct Connection {
  int fd = -1;        // connected, non-blocking, owned by the caller
  std::string early;  // what the service sent along with the proxy's answer
};

// How long one attempt to connect (and a proxy's answer) may take before
// the next address is tried.
inline constexpr std::chrono::seconds kConnectTimeout{20};

// The connection, or why none could be made ("DNS resolution failed for
// ...", "failed to connect to all addresses; last error: ...").
Result<Connection> dial(const DialPlan& plan);

}  // namespace rpc
