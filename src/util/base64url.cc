/*
 * Converts between bytes and URL-safe base64 text through a bit accumulator. Encoding shifts bytes
 * in and takes six bits out at a time; decoding looks characters up in a table built at compile
 * time and writes three bytes for every four of them. Each handles a short last group after its
 * loop.
 */
#include "util/base64url.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::uint8_t kInvalid = 0xFF;
// Both markers lie above 63, the largest sextet, so neither can be mistaken for a value.
constexpr std::uint8_t kSkip = 0xFE;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = static_cast<std::uint8_t>(i);
    t['a' + i] = static_cast<std::uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<std::uint8_t>(52 + i);
  t['-'] = 62;
  t['_'] = 63;
  t['\r'] = kSkip;
  t['\n'] = kSkip;
  return t;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

}  // namespace

std::string base64url_encode(std::string_view bytes) {
  std::string out;
  // Rounds up: 1 byte needs 2 characters, 2 need 3 and 3 need 4.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t acc = 0;
  int bits = 0;  // bits held in `acc` not yet written
  for (unsigned char c : bytes) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(acc >> bits) & 63]);
    }
  }
  if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 63]);
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int pending = 0;  // sextets held in `acc`
  for (unsigned char c : text) {
    std::uint8_t v = kTable[c];
    if (v == kSkip) continue;
    if (v == kInvalid) return std::nullopt;
    acc = (acc << 6) | v;
    if (++pending == 4) {
      out.push_back(static_cast<char>(acc >> 16));
      out.push_back(static_cast<char>(acc >> 8));
      out.push_back(static_cast<char>(acc));
      acc = 0;
      pending = 0;
    }
  }
  // Two characters hold 12 bits, the low 4 of them unused: "Zg" is 25 and 32, and 1632 >> 4 is
  // 102, 'f'.
  switch (pending) {
    case 1: return std::nullopt;  // six bits cannot make a byte
    case 2: out.push_back(static_cast<char>(acc >> 4)); break;
    case 3:
      out.push_back(static_cast<char>(acc >> 10));
      out.push_back(static_cast<char>(acc >> 2));
      break;
  }
  return out;
}
