#pragma once
// gRPC and protobuf write their own log lines to standard error (a string
// field with invalid UTF-8, for one, is logged as well as refused). The
// program reports failures only through its errors, so both are silenced.

namespace rpc {

// Installs handlers that drop every log line of both libraries. Safe to call
// any number of times; only the first call does anything. It does not start
// gRPC itself.
void silence_library_logs();

}  // namespace rpc
