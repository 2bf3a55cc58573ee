#include "util/control_escape.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool is_c0(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }

// Whether a C1 control starts at `s[i]`: C2 followed by 80..9F.
bool is_c1_at(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
         static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

}  // namespace

bool has_controls(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_c0(static_cast<unsigned char>(text[i])) || is_c1_at(text, i)) return true;
  }
  return false;
}

void append_escaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (is_c0(c)) {
      out.append(text, plain, i - plain);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      plain = i + 1;
    } else if (is_c1_at(text, i)) {
      const auto cp = static_cast<unsigned char>(text[i + 1]);
      out.append(text, plain, i - plain);
      out += "\\u00";
      out += kHex[cp >> 4];
      out += kHex[cp & 0xF];
      ++i;
      plain = i + 1;
    }
  }
  out.append(text, plain, text.size() - plain);
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}
