#include "util/grpc_code_name.h"

#include <gtest/gtest.h>

namespace {

// The numbers are gRPC's wire values; a shifted entry would name every
// later code wrongly, so the ends and a few in between are pinned.
TEST(GrpcCodeName, NamesTheWireNumbers) {
  const std::pair<int, std::string_view> cases[] = {
      {0, "OK"},        {1, "Canceled"},          {3, "InvalidArgument"},
      {5, "NotFound"},  {8, "ResourceExhausted"}, {9, "FailedPrecondition"},
      {13, "Internal"}, {14, "Unavailable"},      {16, "Unauthenticated"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(grpc_code_name(code), name) << code;
}

TEST(GrpcCodeName, NumbersOutsideTheTableHaveNoNameButALabel) {
  for (int code : {-1, 17, 1000}) {
    EXPECT_EQ(grpc_code_name(code), "") << code;
    EXPECT_EQ(grpc_code_label(code), "Code(" + std::to_string(code) + ")");
  }
  EXPECT_EQ(grpc_code_label(7), "PermissionDenied");
}

}  // namespace
