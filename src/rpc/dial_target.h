#pragma once
// The address check made before a client is built. gRPC itself accepts any
// target text when a channel is created and only fails later, per call; a
// target that cannot be read as a URI is refused up front instead, so that
// the user learns about a mistyped address from the builder.

#include <string>
#include <string_view>

#include "util/result.h"

namespace rpc {

// Refuses a target that holds a control character (below 0x20, or 0x7F) or a
// percent sign not followed by two hex digits, e.g.
// `parse "a%zz:1": invalid URL escape "%zz"`.
Status check_dial_target(std::string_view target);

}  // namespace rpc

namespace rpc {

// The address as gRPC should dial it. For an address without a resolver
// scheme, the same defaults as for a host name apply to the forms gRPC would
// read differently: a bare IP address (no port) dials port 443, and ":port"
// alone dials the local host.
std::string dial_address(std::string_view target);

}  // namespace rpc
