#pragma once
// The one UTF-8 decoder of the program: well-formed as Unicode defines it
// (no overlong forms, no surrogates, nothing past U+10FFFF).

#include <cstddef>
#include <string_view>

namespace utf8 {

// Length of the well-formed UTF-8 sequence at the start of `s`: 1 for ASCII,
// 2 to 4 otherwise; 0 when `s` is empty or does not start with a well-formed
// sequence (a stray or truncated byte, an overlong form, a surrogate, a code
// point past U+10FFFF).
std::size_t sequence_length(std::string_view s);

// Code point of the well-formed sequence of `length` bytes at the start of
// `s`, `length` as sequence_length gave it.
char32_t code_point(std::string_view s, std::size_t length);

// Whether all of `s` is well-formed UTF-8.
bool is_valid(std::string_view s);

// Number of characters in `s`; a byte that starts no well-formed sequence
// counts as one.
std::size_t count_chars(std::string_view s);

}  // namespace utf8
