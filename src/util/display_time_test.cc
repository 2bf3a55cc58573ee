/*
 * Runs the shared case tables through the time parser and the epoch conversion, printing the input
 * text with each failed check.
 */
#include "util/display_time.h"

#include <optional>

#include <gtest/gtest.h>

#include "support/local_zone.h"
#include "util/display_time_test_cases.h"

namespace {

TEST(ParseRfc3339, AcceptsAndKeepsFieldsAsWritten) {
  for (const auto& c : test_cases::time_fields_cases()) {
    auto t = parse_rfc3339(c.in);
    // Stops the test at the first text that does not parse, because the checks below dereference
    // the optional.
    ASSERT_TRUE(t.has_value()) << c.in;
    EXPECT_EQ(t->year, c.want.year) << c.in;
    EXPECT_EQ(t->month, c.want.month) << c.in;
    EXPECT_EQ(t->day, c.want.day) << c.in;
    EXPECT_EQ(t->hour, c.want.hour) << c.in;
    EXPECT_EQ(t->minute, c.want.minute) << c.in;
    EXPECT_EQ(t->second, c.want.second) << c.in;
    EXPECT_EQ(t->offset_seconds, c.want.offset_seconds) << c.in;
  }
}

TEST(ParseRfc3339, Rejects) {
  for (std::string_view in : test_cases::times_rejected()) {
    EXPECT_FALSE(parse_rfc3339(in).has_value()) << in;
  }
}

TEST(UnixSeconds, CountsFromTheEpoch) {
  for (const auto& c : test_cases::unix_seconds_cases()) {
    // The optional is dereferenced unchecked, so every text in this table must be one the parser
    // accepts.
    EXPECT_EQ(unix_seconds(*parse_rfc3339(c.in)), c.want) << c.in;
  }
}

}  // namespace
