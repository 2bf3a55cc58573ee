#pragma once
// The letter case of ASCII text, whatever the locale: only A-Z and a-z
// change or compare equal across case; every other byte, UTF-8 included,
// stays as it is.

#include <string>
#include <string_view>

namespace ascii {

constexpr char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char to_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);

// Whether `a` and `b` are the same text but for the case of ASCII letters.
bool equals_ignoring_case(std::string_view a, std::string_view b);

}  // namespace ascii
