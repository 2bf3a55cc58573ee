#pragma once
// The integer flag readers' cases, kept once: int_syntax_test checks the
// readers against them, and the fuzz seed writer (fuzz/write_seeds.cc) starts
// the readers' fuzzing from the texts.

#include <cstdint>
#include <vector>

namespace test_cases {

inline constexpr const char* kSyntax = "invalid syntax";
inline constexpr const char* kRange = "value out of range";

// A text, and the number it reads as or the fault (nullptr: it reads as
// `want`).
template <class Int>
struct IntSyntaxCase {
  const char* text;
  Int want;
  const char* fault;
};

inline std::vector<IntSyntaxCase<std::int32_t>> int32_syntax_cases() {
  return {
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
}

inline std::vector<IntSyntaxCase<std::uint64_t>> uint64_syntax_cases() {
  return {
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
}

}  // namespace test_cases
