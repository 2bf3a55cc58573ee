#include "permitd/service/request_log.h"

#include <gtest/gtest.h>

namespace permitd {
namespace {

TEST(RequestLog, OneLinePerRequest) {
  const TimePoint t = std::chrono::sys_days{std::chrono::year{2026} / 1 / 2} +
                      std::chrono::hours{3} + std::chrono::seconds{4};
  EXPECT_EQ(request_log_line(t, "UserLogin", nullptr), "2026-01-02T03:00:04Z UserLogin OK");
  Failure f{Code::kInvalidArgument, "invalid application \"a\nb\""};
  EXPECT_EQ(request_log_line(t, "CreateLicense", &f),
            "2026-01-02T03:00:04Z CreateLicense InvalidArgument: invalid application \"a b\"");
}

TEST(RequestLog, CodeLinesAlsoGoToTheCodeFile) {
  StringOutput out, codes;
  LineLog log(out, &codes);
  log.line("permitd listening on 127.0.0.1:1");
  log.code_line(code_line("a@example.com", "123456"));
  EXPECT_EQ(out.data,
            "permitd listening on 127.0.0.1:1\nverification code for a@example.com: 123456\n");
  EXPECT_EQ(codes.data, "verification code for a@example.com: 123456\n");
}

}  // namespace
}  // namespace permitd
