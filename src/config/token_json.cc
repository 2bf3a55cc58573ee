/*
 * Converts between the token cache's text and a tokenSet. Decoding lets read_token_json parse the
 * whole text first, then walks the top-level members and copies the matching strings, so a syntax
 * error anywhere means no tokens at all. Encoding writes the two members by hand in a fixed order.
 * A token holding invalid UTF-8 does not survive the round trip, since its bad bytes come back as
 * U+FFFD.
 */
#include "config/token_json.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "config/token_json_reader.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace {

enum class Field { None, Access, Refresh };

Field field_for(std::string_view name) {
  if (name == "AccessToken") return Field::Access;
  if (name == "RefreshToken") return Field::Refresh;
  if (ascii::equals_ignoring_case(name, "AccessToken")) return Field::Access;
  if (ascii::equals_ignoring_case(name, "RefreshToken")) return Field::Refresh;
  return Field::None;
}

// Call it only once Field::None is ruled out, as that would read "RefreshToken".
const char* field_name(Field f) { return f == Field::Access ? "AccessToken" : "RefreshToken"; }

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
        case '<':
        case '>':
        case '&': append_u_escape(out, c); break;
        default:
          if (c < 0x20)
            append_u_escape(out, c);
          else
            out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // A length of 0 marks a byte that starts no valid sequence; stepping over just that one lets a
    // valid character right after it survive.
    size_t n = utf8::sequence_length(s.substr(i));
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
  Result<JsonValue> doc = read_token_json(content);
  if (!doc.ok()) return wrap("token cache: ", doc.error());
  const JsonValue& top = doc.value();
  if (top.kind == JsonValue::Kind::Null) return tokenSet{};
  if (top.kind != JsonValue::Kind::Object) {
    return make_error(std::string("token cache: the content is ") + json_kind_name(top.kind) +
                      ", not a JSON object");
  }
  tokenSet tokens;
  // Spellings that differ only in case share a field: {"AccessToken":"a","accesstoken":"b"} gives
  // "b", while a null in second place would leave "a".
  for (const auto& [name, value] : top.members) {
    const Field field = field_for(name);
    if (field == Field::None || value.kind == JsonValue::Kind::Null) continue;
    if (value.kind != JsonValue::Kind::String) {
      return make_error(std::string("token cache: ") + field_name(field) + " is " +
                        json_kind_name(value.kind) + ", not a string");
    }
    (field == Field::Access ? tokens.AccessToken : tokens.RefreshToken) = value.text;
  }
  return tokens;
}

std::string encode_token_json(const tokenSet& tokens) {
  std::string out = "{\"AccessToken\":";
  append_json_string(out, tokens.AccessToken);
  out += ",\"RefreshToken\":";
  append_json_string(out, tokens.RefreshToken);
  out += '}';
  return out;
}
