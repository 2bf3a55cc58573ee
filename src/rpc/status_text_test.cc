/*
 * Checks the exact text for named codes, an empty message and numbers without a name.
 */
#include "rpc/status_text.h"

#include <gtest/gtest.h>

namespace rpc {
namespace {

TEST(StatusText, WhatAFailedCallPrints) {
  struct Case {
    int code;
    std::string_view message;
    std::string_view want;
  };
  // gRPC names codes 0 to 16, so 17 and -3 fall just past one end and below the other.
  const Case cases[] = {
      {5, "no such license", "rpc error: code = NotFound desc = no such license"},
      {16, "code: 10007, token is invalid or expired",
       "rpc error: code = Unauthenticated desc = code: 10007, token is invalid or expired"},
      {14, "connection refused", "rpc error: code = Unavailable desc = connection refused"},
      {2, "", "rpc error: code = Unknown desc = "},
      {17, "x", "rpc error: code = Code(17) desc = x"},
      {-3, "x", "rpc error: code = Code(-3) desc = x"},
  };
  // A mismatch does not stop the loop; the printed code tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(status_text(c.code, c.message), c.want) << c.code;
}

}  // namespace
}  // namespace rpc
