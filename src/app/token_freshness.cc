#include "app/token_freshness.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/token_json_reader.h"
#include "util/ascii.h"
#include "util/base64url.h"

namespace {

using Kind = JsonValue::Kind;

constexpr std::array<std::string_view, 14> kAlgorithms = {
    "HS256", "HS384", "HS512", "RS256", "RS384", "RS512", "PS256",
    "PS384", "PS512", "ES256", "ES384", "ES512", "EdDSA", "none"};

// A number written in a string claim, as JSON would write it, nothing else.
std::optional<double> number_in_string(std::string_view s) {
  // The grammar of a JSON number: optional minus, no leading zeros, digits
  // on both sides of a point, optional exponent.
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else {
    std::size_t int_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
    if (int_digits == 0) return std::nullopt;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    std::size_t frac_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
    if (frac_digits == 0) return std::nullopt;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

bool is_time(const JsonValue& v) {
  if (v.kind == Kind::Number) {
    // Integers of any size are times; other numbers must fit a double.
    if (v.text.find_first_of(".eE") == std::string::npos) return true;
    return number_in_string(v.text).has_value();
  }
  return v.kind == Kind::String && number_in_string(v.text).has_value();
}

bool is_audience(const JsonValue& v) {
  if (v.kind == Kind::String) return true;
  if (v.kind != Kind::Array) return false;
  for (const JsonValue& e : v.items) {
    if (e.kind != Kind::String) return false;
  }
  return true;
}

// now < floor(exp), exactly for integers of any size.
bool before(std::int64_t now, const JsonValue& exp) {
  const std::string& t = exp.text;
  if (exp.kind == Kind::Number && t.find_first_of(".eE") == std::string::npos) {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc() && end == t.data() + t.size()) return now < v;
    return t[0] != '-';  // past what 64 bits hold: far after or far before now
  }
  return static_cast<double>(now) < std::floor(*number_in_string(t));
}

// The header names a known algorithm in its member "alg" (the last one of
// that exact name).
bool alg_is_known(const JsonValue& header) {
  const JsonValue* alg = nullptr;
  for (const auto& member : header.members) {
    if (member.name == "alg") alg = &member.value;
  }
  if (alg == nullptr || alg->kind != Kind::String) return false;
  for (std::string_view a : kAlgorithms) {
    if (alg->text == a) return true;
  }
  return false;
}

// The JSON object in a segment, read by the same rule as the token cache.
std::optional<JsonValue> segment_object(std::string_view segment) {
  std::optional<std::string> text = base64url_decode(segment);
  if (!text) return std::nullopt;
  Result<JsonValue> doc = read_token_json(*text);
  if (!doc.ok() || doc->kind != Kind::Object) return std::nullopt;
  return std::move(doc.value());
}

}  // namespace

bool token_is_fresh(std::string_view token, std::int64_t now) {
  std::size_t d1 = token.find('.');
  if (d1 == std::string_view::npos) return false;
  std::size_t d2 = token.find('.', d1 + 1);
  if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos) {
    return false;
  }

  std::optional<JsonValue> header = segment_object(token.substr(0, d1));
  if (!header || !alg_is_known(*header)) return false;
  std::optional<JsonValue> claims = segment_object(token.substr(d1 + 1, d2 - d1 - 1));
  if (!claims) return false;

  // Each member goes to the registered claim it names (exactly, else without
  // regard to case); a mistyped one spoils the token even if a later member
  // of the same name would be fine, and null clears what came before.
  const JsonValue* exp = nullptr;
  for (const auto& member : claims->members) {
    // Named references rather than a structured binding: older compilers
    // cannot capture a binding in a lambda.
    const std::string& name = member.name;
    const JsonValue& value = member.value;
    auto named = [&name](std::string_view claim) {
      return name == claim || ascii::equals_ignoring_case(name, claim);
    };
    bool ok = true;
    if (named("exp")) {
      ok = value.kind == Kind::Null || is_time(value);
      exp = value.kind == Kind::Null ? nullptr : &value;
    } else if (named("nbf") || named("iat")) {
      ok = value.kind == Kind::Null || is_time(value);
    } else if (named("iss") || named("sub") || named("jti")) {
      ok = value.kind == Kind::Null || value.kind == Kind::String;
    } else if (named("aud")) {
      ok = value.kind == Kind::Null || is_audience(value);
    }
    if (!ok) return false;
  }
  return exp != nullptr && before(now, *exp);
}
