#include "rpc/status_text.h"

#include <gtest/gtest.h>

namespace rpc {
namespace {

TEST(StatusText, NamesEveryCodeAndNumbersTheRest) {
  const std::vector<std::string> names = {
      "OK",         "Canceled",          "Unknown",       "InvalidArgument",
      "DeadlineExceeded", "NotFound",    "AlreadyExists", "PermissionDenied",
      "ResourceExhausted", "FailedPrecondition", "Aborted", "OutOfRange",
      "Unimplemented", "Internal",       "Unavailable",   "DataLoss",
      "Unauthenticated"};
  for (int code = 0; code < static_cast<int>(names.size()); ++code) {
    EXPECT_EQ(code_name(code), names[code]) << code;
  }
  EXPECT_EQ(code_name(17), "Code(17)");
  EXPECT_EQ(code_name(42), "Code(42)");
}

TEST(StatusText, Format) {
  EXPECT_EQ(status_text(5, "no such license"), "rpc error: code = NotFound desc = no such license");
  EXPECT_EQ(status_text(2, ""), "rpc error: code = Unknown desc = ");
  EXPECT_EQ(status_text(100, "x"), "rpc error: code = Code(100) desc = x");
}

}  // namespace
}  // namespace rpc
