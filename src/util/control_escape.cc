#include "util/control_escape.h"

#include "util/utf8.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool is_c0(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }

// What one step of the scan met at `s[i]`.
enum class Kind { kPlain, kC0, kC1, kLoneC1 };

struct Step {
  Kind kind;
  std::size_t length;  // bytes taken
};

// A well-formed UTF-8 character is taken whole, so that its continuation
// bytes are never judged alone; a byte 80..9F that belongs to no character
// is the 8-bit form of a C1 control, which terminals in 8-bit mode obey.
Step step_at(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {is_c0(c) ? Kind::kC0 : Kind::kPlain, 1};
  const std::size_t length = utf8::sequence_length(s.substr(i, 4));
  if (length == 0) return {c <= 0x9F ? Kind::kLoneC1 : Kind::kPlain, 1};
  if (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return {Kind::kC1, 2};
  return {Kind::kPlain, length};
}

void append_hex(std::string& out, std::string_view lead, unsigned char c) {
  out += lead;
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

}  // namespace

bool has_controls(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Step st = step_at(text, i);
    if (st.kind != Kind::kPlain) return true;
    i += st.length;
  }
  return false;
}

void append_escaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < text.size();) {
    const Step st = step_at(text, i);
    if (st.kind != Kind::kPlain) {
      out.append(text, plain, i - plain);
      const auto last = static_cast<unsigned char>(text[i + st.length - 1]);
      append_hex(out, st.kind == Kind::kC1 ? "\\u00" : "\\x", last);
      plain = i + st.length;
    }
    i += st.length;
  }
  out.append(text, plain, text.size() - plain);
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

std::size_t incomplete_tail(std::string_view text) {
  // A lead byte within the last three bytes, followed only by continuation
  // bytes and announcing more than are there.
  for (std::size_t k = 1; k <= 3 && k <= text.size(); ++k) {
    const auto c = static_cast<unsigned char>(text[text.size() - k]);
    if (c >= 0x80 && c <= 0xBF) continue;
    const std::size_t announced = c >= 0xC2 && c <= 0xDF   ? 2
                                  : c >= 0xE0 && c <= 0xEF ? 3
                                  : c >= 0xF0 && c <= 0xF4 ? 4
                                                           : 0;
    return announced > k ? k : 0;
  }
  return 0;
}
