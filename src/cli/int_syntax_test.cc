/*
 * Runs both integer readers over shared case tables. A case with a null fault must parse to its
 * wanted number; any other must fail with that fault after the quoted text.
 */
#include "cli/int_syntax.h"

#include <gtest/gtest.h>

#include "cli/int_syntax_test_cases.h"

namespace cli {
namespace {

TEST(IntSyntax, Int32) {
  for (const auto& c : test_cases::int32_syntax_cases()) {
    Result<std::int32_t> r = parse_int32(c.text);
    if (c.fault == nullptr) {
      ASSERT_TRUE(r.ok()) << c.text << ": " << r.message();
      EXPECT_EQ(c.want, r.value()) << c.text;
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ("parsing \"" + std::string(c.text) + "\": " + c.fault, r.message());
    }
  }
}

TEST(IntSyntax, Uint64) {
  for (const auto& c : test_cases::uint64_syntax_cases()) {
    Result<std::uint64_t> r = parse_uint64(c.text);
    if (c.fault == nullptr) {
      ASSERT_TRUE(r.ok()) << c.text << ": " << r.message();
      EXPECT_EQ(c.want, r.value()) << c.text;
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ("parsing \"" + std::string(c.text) + "\": " + c.fault, r.message());
    }
  }
}

TEST(IntSyntax, QuotesTheTextInTheMessage) {
  // The table tests put bare quotes around the text, which suits only texts without quotes, so
  // escaping is checked here.
  EXPECT_EQ(R"(parsing "1\"2": invalid syntax)", parse_int32("1\"2").message());
}

}  // namespace
}  // namespace cli
