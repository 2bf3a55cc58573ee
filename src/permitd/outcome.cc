/*
 * Maps each status code to a string literal, so the returned view stays valid for the whole run.
 */
#include "permitd/outcome.h"

namespace permitd {

std::string_view code_name(Code code) {
  switch (code) {
    case Code::kInvalidArgument: return "InvalidArgument";
    case Code::kNotFound: return "NotFound";
    case Code::kAlreadyExists: return "AlreadyExists";
    case Code::kPermissionDenied: return "PermissionDenied";
    case Code::kFailedPrecondition: return "FailedPrecondition";
    case Code::kInternal: return "Internal";
    case Code::kUnauthenticated: return "Unauthenticated";
  }
  // Reached only by a number cast to Code that matches no enumerator.
  return "Unknown";
}

}  // namespace permitd
