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

namespace rpc {

// Whether every address the dial address `address` (as dial_address gives
// it) names is on this host: the name "localhost", an IPv4 address in
// 127.0.0.0/8, or ::1 (also written as an IPv4-mapped loopback address), with
// or without a port and with or without the "dns:", "ipv4:" or "ipv6:"
// scheme. Traffic to such a target is never sent through a proxy.
bool is_loopback_target(std::string_view address);

// `s` with its %XX escapes decoded, as a target's path is read; a percent
// sign without two hex digits after it stays as it is.
std::string percent_decoded(std::string_view s);

}  // namespace rpc
