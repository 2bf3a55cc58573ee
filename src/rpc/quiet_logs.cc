/*
 * Replaces the process-wide log handlers of protobuf and gRPC with functions that discard their
 * arguments.
 */
#include "rpc/quiet_logs.h"

#include <google/protobuf/stubs/logging.h>
#include <grpc/support/log.h>

#include <mutex>
#include <string>

namespace rpc {
namespace {

void drop_grpc_line(gpr_log_func_args*) {}
void drop_protobuf_line(google::protobuf::LogLevel, const char*, int, const std::string&) {}

}  // namespace

void silence_library_logs() {
  static std::once_flag once;
  std::call_once(once, [] {
    google::protobuf::SetLogHandler(&drop_protobuf_line);
    // gRPC skips lines below this severity before formatting them; the handler drops the rest.
    gpr_set_log_verbosity(GPR_LOG_SEVERITY_ERROR);
    gpr_set_log_function(&drop_grpc_line);
  });
}

}  // namespace rpc
