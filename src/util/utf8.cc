/*
 * Decodes and checks UTF-8, with sequence_length as the one judge of what is well-formed. is_valid
 * and count_chars step through a text by its result, handling ASCII without the call. code_point
 * checks nothing and relies on a length that sequence_length returned.
 */
#include "util/utf8.h"

namespace utf8 {

std::size_t sequence_length(std::string_view s) {
  if (s.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char b = p[0];
  if (b < 0x80) return 1;
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;  // overlong
    if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;  // overlong
    if (b == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  // The size test comes first, so a one-byte rest returns before p[1] is read.
  if (s.size() < n || p[1] < lo || p[1] > hi) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return n;
}

char32_t code_point(std::string_view s, std::size_t length) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  if (length <= 1) return p[0];
  // The shift keeps the lead byte's payload bits: for E2 82 AC the mask is 0x0F, giving 0x2, then
  // 0x82, then 0x20AC.
  char32_t cp = p[0] & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  return cp;
}

bool is_valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = sequence_length(s.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t count_chars(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    std::size_t n = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : sequence_length(s.substr(i));
    // Moving one byte on 0 keeps the loop going: a cut E6 97 counts as two.
    i += n == 0 ? 1 : n;
  }
  return count;
}

}  // namespace utf8
