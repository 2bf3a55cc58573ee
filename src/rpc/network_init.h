#pragma once

namespace rpc {

// Runs, once, the static constructors of gRPC and its libraries that the
// permitctl executable's link set aside (src/network_init.ld). Must precede
// every use of gRPC. Does nothing where they ran at start as usual (the
// tests, sanitizer builds).
void start_network_libraries();

}  // namespace rpc
