#include "cli/int_syntax.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

constexpr const char* kSyntax = "invalid syntax";
constexpr const char* kRange = "value out of range";

TEST(IntSyntax, Int32) {
  const struct {
    const char* text;
    std::int32_t want;
    const char* fault;  // nullptr: parses to `want`
  } cases[] = {
      {"0", 0, nullptr},
      {"42", 42, nullptr},
      {"+7", 7, nullptr},
      {"-7", -7, nullptr},
      {"010", 8, nullptr},
      {"0_7", 7, nullptr},
      {"0x1F", 31, nullptr},
      {"0X1f", 31, nullptr},
      {"0x_1F", 31, nullptr},
      {"0o17", 15, nullptr},
      {"0O17", 15, nullptr},
      {"0b101", 5, nullptr},
      {"0B1", 1, nullptr},
      {"1_000", 1000, nullptr},
      {"-0x10", -16, nullptr},
      {"2147483647", 2147483647, nullptr},
      {"-2147483648", INT32_MIN, nullptr},
      {"2147483648", 0, kRange},
      {"-2147483649", 0, kRange},
      {"0x80000000", 0, kRange},
      {"", 0, kSyntax},
      {"-", 0, kSyntax},
      {"--1", 0, kSyntax},
      {"0x", 0, kSyntax},
      {"0x_", 0, kSyntax},
      {"_1", 0, kSyntax},
      {"1_", 0, kSyntax},
      {"1__0", 0, kSyntax},
      {"0b102", 0, kSyntax},
      {"08", 0, kSyntax},
      {"0o8", 0, kSyntax},
      {"1.5", 0, kSyntax},
      {" 1", 0, kSyntax},
      {"abc", 0, kSyntax},
  };
  for (const auto& c : cases) {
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
  const struct {
    const char* text;
    std::uint64_t want;
    const char* fault;
  } cases[] = {
      {"0", 0, nullptr},
      {"10", 10, nullptr},
      {"0b1_0", 2, nullptr},
      {"18446744073709551615", UINT64_MAX, nullptr},
      {"0xFFFF_FFFF_FFFF_FFFF", UINT64_MAX, nullptr},
      {"18446744073709551616", 0, kRange},
      {"0x10000000000000000", 0, kRange},
      {"-1", 0, kSyntax},
      {"+1", 0, kSyntax},
      {"0x", 0, kSyntax},
  };
  for (const auto& c : cases) {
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
  EXPECT_EQ(R"(parsing "1\"2": invalid syntax)", parse_int32("1\"2").message());
}

}  // namespace
}  // namespace cli
