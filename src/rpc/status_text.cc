#include "rpc/status_text.h"

#include <array>

namespace rpc {

std::string code_name(int code) {
  static constexpr std::array<std::string_view, 17> names = {
      "OK",       "Canceled",          "Unknown",         "InvalidArgument",
      "DeadlineExceeded", "NotFound",  "AlreadyExists",   "PermissionDenied",
      "ResourceExhausted", "FailedPrecondition", "Aborted", "OutOfRange",
      "Unimplemented", "Internal",     "Unavailable",     "DataLoss",
      "Unauthenticated"};
  if (code >= 0 && code < static_cast<int>(names.size())) return std::string(names[code]);
  return "Code(" + std::to_string(code) + ")";
}

std::string status_text(int code, std::string_view message) {
  std::string s = "rpc error: code = " + code_name(code) + " desc = ";
  s += message;
  return s;
}

}  // namespace rpc
