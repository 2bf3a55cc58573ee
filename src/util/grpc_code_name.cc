/*
 * Turns a status number into its name by position in one table, with a numbered label as the
 * fallback.
 */
#include "util/grpc_code_name.h"

#include <array>

namespace {
// The index is the code, so order matters: entry 5 is "NotFound".
constexpr std::array<std::string_view, 17> kNames = {
    "OK",       "Canceled",        "Unknown",          "InvalidArgument",   "DeadlineExceeded",
    "NotFound", "AlreadyExists",   "PermissionDenied", "ResourceExhausted", "FailedPrecondition",
    "Aborted",  "OutOfRange",      "Unimplemented",    "Internal",          "Unavailable",
    "DataLoss", "Unauthenticated",
};
}  // namespace

std::string_view grpc_code_name(int code) {
  if (code < 0 || code >= static_cast<int>(kNames.size())) return {};
  return kNames[static_cast<size_t>(code)];
}

std::string grpc_code_label(int code) {
  std::string_view name = grpc_code_name(code);
  if (!name.empty()) return std::string(name);
  // Code 17 is one past the table and gives "Code(17)".
  return "Code(" + std::to_string(code) + ")";
}
