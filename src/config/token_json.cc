#include "config/token_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at `s[i]`, or 0 when the
// byte there does not start one (overlong forms, surrogates and code
// points past U+10FFFF included).
size_t utf8_length(std::string_view s, size_t i) {
  auto byte = [&](size_t k) -> unsigned { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0x100u; };
  auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
    unsigned b = byte(k);
    return b >= lo && b <= hi;
  };
  unsigned b = byte(i);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (b == 0xE0) return cont(i + 1, 0xA0) && cont(i + 2) ? 3 : 0;
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return cont(i + 1) && cont(i + 2) ? 3 : 0;
  if (b == 0xED) return cont(i + 1, 0x80, 0x9F) && cont(i + 2) ? 3 : 0;
  if (b == 0xF0) return cont(i + 1, 0x90) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (b >= 0xF1 && b <= 0xF3) return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (b == 0xF4) return cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  return 0;
}

std::optional<unsigned> hex4(std::string_view s, size_t i) {
  if (i + 4 > s.size()) return std::nullopt;
  unsigned v = 0;
  for (size_t k = i; k < i + 4; ++k) {
    char c = s[k];
    v <<= 4;
    if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
  }
  return v;
}

// The text handed to the strict parser, and where its bytes came from.
struct Sanitized {
  std::string text;
  // (offset in `text`, offset in the original) after each replacement that
  // changed the length, in increasing order.
  std::vector<std::pair<size_t, size_t>> shifts;

  size_t original_offset(size_t pos) const {
    size_t out = 0, in = 0;
    for (const auto& [o, i] : shifts) {
      if (o > pos) break;
      out = o;
      in = i;
    }
    return in + (pos - out);
  }
};

// Pre-pass: inside strings, invalid UTF-8 becomes U+FFFD and lone-surrogate \u escapes \ufffd.
Sanitized sanitize(std::string_view s) {
  Sanitized r;
  r.text.reserve(s.size());
  bool in_string = false;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (!in_string) {
      if (c == '"') in_string = true;
      r.text += c;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = false;
      r.text += c;
      ++i;
    } else if (c == '\\') {
      if (i + 1 < s.size() && s[i + 1] == 'u') {
        std::optional<unsigned> unit = hex4(s, i + 2);
        if (unit && *unit >= 0xD800 && *unit <= 0xDBFF) {
          std::optional<unsigned> low;
          if (i + 7 < s.size() && s[i + 6] == '\\' && s[i + 7] == 'u') low = hex4(s, i + 8);
          if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
            r.text.append(s.substr(i, 12));
            i += 12;
          } else {
            r.text += "\\ufffd";
            i += 6;
          }
          continue;
        }
        if (unit && *unit >= 0xDC00 && *unit <= 0xDFFF) {
          r.text += "\\ufffd";
          i += 6;
          continue;
        }
      }
      // Any other escape is copied with the byte after the backslash, so
      // that an escaped quotation mark does not end the string; the parser
      // judges whether the escape is valid.
      r.text += c;
      ++i;
      if (i < s.size()) r.text += s[i++];
    } else if (static_cast<unsigned char>(c) < 0x80) {
      r.text += c;
      ++i;
    } else if (size_t n = utf8_length(s, i); n > 0) {
      r.text.append(s.substr(i, n));
      i += n;
    } else {
      r.text += kReplacement;
      ++i;
      r.shifts.emplace_back(r.text.size(), i);
    }
  }
  return r;
}

enum class Field { None, Access, Refresh };

bool iequals_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

Field field_for(std::string_view name) {
  if (name == "AccessToken") return Field::Access;
  if (name == "RefreshToken") return Field::Refresh;
  if (iequals_ascii(name, "AccessToken")) return Field::Access;
  if (iequals_ascii(name, "RefreshToken")) return Field::Refresh;
  return Field::None;
}

const char* field_name(Field f) { return f == Field::Access ? "AccessToken" : "RefreshToken"; }

// Sees the document's events in order. Type mismatches are noted but do
// not stop the parse, so that a syntax error anywhere is what gets
// reported.
class TokenSax : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit TokenSax(const Sanitized& input, size_t original_size)
      : input_(input), original_size_(original_size) {}

  bool null() override { return value("null", nullptr); }
  bool boolean(bool) override { return value("a boolean", nullptr); }
  bool number_integer(number_integer_t) override { return value("a number", nullptr); }
  bool number_unsigned(number_unsigned_t) override { return value("a number", nullptr); }
  bool number_float(number_float_t, const string_t&) override { return value("a number", nullptr); }
  bool string(string_t& s) override { return value("a string", &s); }
  bool binary(binary_t&) override { return value("binary data", nullptr); }
  bool start_object(std::size_t) override {
    value("an object", nullptr);
    ++depth_;
    return true;
  }
  bool key(string_t& k) override {
    if (depth_ == 1) member_ = field_for(k);
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    value("an array", nullptr);
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& ex) override {
    // Keep the parser's reason but not its echo of the text read, which
    // may hold part of a token.
    std::string what = ex.what();
    size_t start = what.find("syntax error");
    std::string reason = start == std::string::npos ? what : what.substr(start);
    std::string echo = "; last read: '" + last_token + "'";
    if (size_t at = reason.find(echo); at != std::string::npos) reason.erase(at, echo.size());
    size_t pos = input_.original_offset(position);
    syntax_error_ = pos > original_size_
                        ? "token cache: invalid JSON at end of input: " + reason
                        : "token cache: invalid JSON at byte " + std::to_string(pos) + ": " + reason;
    return false;
  }

  tokenSet tokens;
  std::optional<std::string> syntax_error_;
  std::optional<std::string> type_error_;

 private:
  bool value(const char* kind, const std::string* s) {
    std::string_view k(kind);
    if (depth_ == 0) {
      if (k != "null" && k != "an object") {
        note(std::string("token cache: the content is ") + kind + ", not a JSON object");
      }
    } else if (depth_ == 1 && member_ != Field::None) {
      if (s != nullptr) {
        (member_ == Field::Access ? tokens.AccessToken : tokens.RefreshToken) = *s;
      } else if (k != "null") {
        note(std::string("token cache: ") + field_name(member_) + " is " + kind + ", not a string");
      }
    }
    return true;
  }
  void note(std::string message) {
    if (!type_error_) type_error_ = std::move(message);
  }

  const Sanitized& input_;
  size_t original_size_;
  int depth_ = 0;
  Field member_ = Field::None;
};

void append_u_escape(std::string& out, unsigned code) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

void append_json_string(std::string& out, std::string_view s) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': case '>': case '&': append_u_escape(out, c); break;
        default:
          if (c < 0x20) append_u_escape(out, c);
          else out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    size_t n = utf8_length(s, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
    } else if (s.substr(i, n) == "\xE2\x80\xA8") {
      out += "\\u2028";
      i += n;
    } else if (s.substr(i, n) == "\xE2\x80\xA9") {
      out += "\\u2029";
      i += n;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  out += '"';
}

}  // namespace

Result<tokenSet> decode_token_json(std::string_view content) {
  // The strict parser skips a leading byte order mark; it is no white space,
  // so it is refused here.
  if (content.substr(0, 3) == "\xEF\xBB\xBF") {
    return Error{
        "token cache: invalid JSON at byte 1: syntax error while parsing value - "
        "unexpected byte order mark"};
  }
  Sanitized input = sanitize(content);
  TokenSax sax(input, content.size());
  try {
    nlohmann::json::sax_parse(input.text, &sax, nlohmann::json::input_format_t::json, true, false);
  } catch (const std::exception& e) {
    return Error{std::string("token cache: ") + e.what()};
  }
  if (sax.syntax_error_) return Error{*sax.syntax_error_};
  if (sax.type_error_) return Error{*sax.type_error_};
  return sax.tokens;
}

std::string encode_token_json(const tokenSet& tokens) {
  std::string out = "{\"AccessToken\":";
  append_json_string(out, tokens.AccessToken);
  out += ",\"RefreshToken\":";
  append_json_string(out, tokens.RefreshToken);
  out += '}';
  return out;
}
