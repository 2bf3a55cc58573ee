/*
 * Classifies a plain YAML scalar by its spelling and turns a scalar of known kind into display
 * text. The two steps are separate calls: resolve_plain_scalar tests null, boolean, integer and
 * float in that order and falls back to string, and render_scalar then trusts the kind it is
 * given. Integers are converted digit by digit at unlimited width, whereas floats pass through a
 * double, with a separate path for values a double cannot hold. No state is kept between calls.
 */
#include "config/yaml_scalar.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

template <class Pred>
bool all_of(std::string_view s, Pred p) {
  // Without this an empty text, or a lone sign once stripped, would count as an integer.
  if (s.empty()) return false;
  for (char c : s) {
    if (!p(c)) return false;
  }
  return true;
}

std::string_view strip_sign(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  return s;
}

bool is_int(std::string_view s) {
  // A bare "0o" is too short for this branch and fails the decimal test, so it ends as a string.
  // Prefixed forms take no sign: "-0x1F" is a string too.
  if (s.size() > 2 && s[0] == '0' && s[1] == 'o') return all_of(s.substr(2), is_octal);
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x') return all_of(s.substr(2), is_hex);
  return all_of(strip_sign(s), is_digit);
}

bool is_inf(std::string_view s) { return s == ".inf" || s == ".Inf" || s == ".INF"; }
bool is_nan(std::string_view s) { return s == ".nan" || s == ".NaN" || s == ".NAN"; }

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool is_float(std::string_view s) {
  // A sign may precede .inf but not .nan, so "-.nan" is a string.
  if (is_nan(s) || is_inf(strip_sign(s))) return true;
  s = strip_sign(s);
  size_t i = 0;
  size_t int_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t frac_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
    // One side of the point may be empty, but not both: "1." and ".5" are floats, "." is not.
    if (int_digits == 0 && frac_digits == 0) return false;
  } else if (int_digits == 0) {
    return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

// Expects a character that is_digit, is_octal or is_hex has already accepted; others give a
// meaningless number.
int digit_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Arbitrary-length digits in `base` to decimal, so that a value wider than
// 64 bits still prints exactly.
std::string digits_to_decimal(std::string_view digits, unsigned base) {
  constexpr std::uint32_t kLimb = 1000000000;  // little-endian limbs of 9 digits
  std::vector<std::uint32_t> limbs{0};
  for (char c : digits) {
    // Each digit multiplies the whole number by the base and adds itself, rippling from the lowest
    // limb up. The carry stays below the base, so one new limb at most is needed per digit.
    // 0xFFFFFFFF ends as the limbs 294967295 and 4, printed "4294967295".
    std::uint64_t carry = static_cast<std::uint64_t>(digit_value(c));
    for (auto& limb : limbs) {
      std::uint64_t v = static_cast<std::uint64_t>(limb) * base + carry;
      limb = static_cast<std::uint32_t>(v % kLimb);
      carry = v / kLimb;
    }
    if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
  }
  std::string out = std::to_string(limbs.back());
  for (size_t i = limbs.size() - 1; i-- > 0;) {
    std::string part = std::to_string(limbs[i]);
    // Lower limbs need their leading zeros back: the limbs 5 and 1 stand for 1000000005, not 15.
    // Only the top limb goes unpadded.
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

std::string render_int(std::string_view s) {
  bool negative = false;
  unsigned base = 10;
  if (s.size() > 2 && s[0] == '0' && s[1] == 'o') {
    base = 8;
    s.remove_prefix(2);
  } else if (s.size() > 2 && s[0] == '0' && s[1] == 'x') {
    base = 16;
    s.remove_prefix(2);
  } else {
    negative = !s.empty() && s[0] == '-';
    s = strip_sign(s);
  }
  std::string digits = digits_to_decimal(s, base);
  // Zero has no sign here, so "-0" prints as "0".
  if (negative && digits != "0") digits.insert(0, 1, '-');
  return digits;
}

// A value beyond the range of a double: its magnitude decides between
// infinity and zero. The decimal exponent of the first significant digit
// is enough to tell which.
double out_of_range_value(std::string_view s) {
  bool negative = !s.empty() && s[0] == '-';
  s = strip_sign(s);
  long long position = 0;  // digits before the point, less leading zeros
  bool seen_nonzero = false;
  bool after_point = false;
  size_t i = 0;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      after_point = true;
    } else if (!seen_nonzero && s[i] == '0') {
      // Zeros between the point and the first significant digit push the position below zero:
      // 0.001 gives -2, while 100 gives 3.
      if (after_point) --position;
    } else {
      seen_nonzero = true;
      if (!after_point) ++position;
    }
  }
  long long exponent = 0;
  if (i < s.size()) {
    std::string_view e = s.substr(i + 1);
    bool exp_negative = !e.empty() && e[0] == '-';
    for (char c : strip_sign(e)) {
      // Growth stops once the exponent reaches 1000000000, so an exponent of any length cannot
      // overflow; by then its sign alone normally settles the result.
      if (exponent < 1000000000) exponent = exponent * 10 + (c - '0');
    }
    if (exp_negative) exponent = -exponent;
  }
  // Called only for values far too large or far too small, so the sign of the sum suffices: 1e400
  // gives 1 + 400 and infinity, 0.001e-400 gives -2 - 400 and zero.
  double magnitude = (position + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

std::string render_float(std::string_view s) {
  if (is_nan(s)) return "NaN";
  if (is_inf(strip_sign(s))) return s[0] == '-' ? "-Inf" : "+Inf";
  // std::from_chars refuses a leading plus, so the sign is taken off here and put back after
  // parsing.
  std::string_view unsigned_text = strip_sign(s);
  double value = 0;
  auto [ptr, ec] =
      std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), value,
                      std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // On a range error from_chars leaves value untouched, hence the second estimate. Its sign is
    // dropped because the line below applies the sign; otherwise "-1e400" would be negated twice
    // and print "+Inf".
    value = std::fabs(out_of_range_value(s));
  }
  (void)ptr;
  if (!s.empty() && s[0] == '-') value = -value;
  if (std::isinf(value)) return value < 0 ? "-Inf" : "+Inf";
  char buf[512];  // the longest fixed form of a double is a little over 330 chars
  // With no precision given, to_chars picks the shortest exact digits: "1e3" prints "1000" and
  // "1.50" prints "1.5". A negative zero keeps its sign and prints "-0".
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

}  // namespace

ScalarKind resolve_plain_scalar(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return ScalarKind::Null;
  if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE") {
    return ScalarKind::Bool;
  }
  // Must come before the float test, which accepts bare digits as well; swapped, "12" would become
  // a Float.
  if (is_int(s)) return ScalarKind::Int;
  if (is_float(s)) return ScalarKind::Float;
  return ScalarKind::String;
}

std::string render_scalar(ScalarKind kind, std::string_view text) {
  switch (kind) {
    case ScalarKind::Null: return "";
    case ScalarKind::Bool:
      // Only the first letter is examined, which is enough for the spellings that resolve to Bool.
      return (!text.empty() && (text[0] == 't' || text[0] == 'T')) ? "true" : "false";
    case ScalarKind::Int: return render_int(text);
    case ScalarKind::Float: return render_float(text);
    case ScalarKind::String: break;
  }
  return std::string(text);
}
