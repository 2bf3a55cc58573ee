/*
 * Turns the text of an integer flag into a number or a quoted error message. Both public readers
 * hand the digits and an upper limit to parse_magnitude, which works in unsigned 64-bit
 * arithmetic; the signed reader strips the sign first and applies it afterwards. Failures travel
 * as an Outcome until failure adds the original text, sign included.
 */
#include "cli/int_syntax.h"

#include <string>

#include "util/quote.h"

namespace cli {
namespace {

enum class Outcome { Ok, Syntax, Range };

int digit_value(char c) {
  // Letters past f give values up to 35, which the caller rejects by comparing with the base.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// Reads an unsigned literal (prefix, digits, underscores) into `*out`.
// Syntax is judged on the whole text before range, so a long run of digits
// followed by junk is a syntax error rather than an overflow.
Outcome parse_magnitude(std::string_view s, std::uint64_t limit, std::uint64_t* out) {
  unsigned base = 10;
  size_t i = 0;
  if (s.size() >= 2 && s[0] == '0') {
    switch (s[1]) {
      case 'x':
      case 'X':
        base = 16;
        i = 2;
        break;
      case 'o':
      case 'O':
        base = 8;
        i = 2;
        break;
      case 'b':
      case 'B':
        base = 2;
        i = 2;
        break;
      default:
        base = 8;
        i = 1;
        break;  // the 0 itself is a digit
    }
  }
  // True only when a leading 0 was consumed as an octal digit. After a prefix such as 0x it stays
  // false, so "0x" alone is a syntax error.
  bool any_digit = i == 1;
  bool underscore_ok = i > 0;  // after a digit or right after the prefix
  bool ends_in_underscore = false;
  bool overflow = false;
  std::uint64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] == '_') {
      if (!underscore_ok) return Outcome::Syntax;
      underscore_ok = false;
      ends_in_underscore = true;
      continue;
    }
    int d = digit_value(s[i]);
    if (d < 0 || static_cast<unsigned>(d) >= base) return Outcome::Syntax;
    any_digit = true;
    underscore_ok = true;
    ends_in_underscore = false;
    auto ud = static_cast<std::uint64_t>(d);
    if (!overflow) {
      // Tests before multiplying, so v cannot wrap. With limit 2147483647 and v 214748364, a next
      // digit 7 gives a bound of 214748364 and passes, while 8 gives 214748363 and overflows.
      if (v > (limit - ud) / base) {
        overflow = true;
      } else {
        v = v * base + ud;
      }
    }
  }
  if (!any_digit || ends_in_underscore) return Outcome::Syntax;
  if (overflow) return Outcome::Range;
  *out = v;
  return Outcome::Ok;
}

Error failure(std::string_view text, Outcome o) {
  return make_error("parsing " + quote(text) +
                    (o == Outcome::Range ? ": value out of range" : ": invalid syntax"));
}

}  // namespace

Result<std::int32_t> parse_int32(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // The negative side reaches one further, so "-2147483648" is accepted; negation is done in 64
  // bits, where 2147483648 fits.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  std::uint64_t v = 0;
  if (Outcome o = parse_magnitude(s, limit, &v); o != Outcome::Ok) return failure(text, o);
  auto wide = static_cast<std::int64_t>(v);
  return static_cast<std::int32_t>(negative ? -wide : wide);
}

Result<std::uint64_t> parse_uint64(std::string_view text) {
  std::uint64_t v = 0;
  if (Outcome o = parse_magnitude(text, UINT64_MAX, &v); o != Outcome::Ok) return failure(text, o);
  return v;
}

}  // namespace cli
