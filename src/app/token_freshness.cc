#include "app/token_freshness.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/base64url.h"

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 14> kAlgorithms = {
    "HS256", "HS384", "HS512", "RS256", "RS384", "RS512", "PS256",
    "PS384", "PS512", "ES256", "ES384", "ES512", "EdDSA", "none"};

// Parses `text` as a JSON object, keeping its members in the order written,
// duplicates included: the claims are matched to names member by member, so
// that the later of two members wins even when they differ in case. Nothing
// when it is not one JSON object.
std::optional<std::vector<std::pair<std::string, json>>> parse_members(const std::string& text) {
  std::vector<std::pair<std::string, json>> members;
  std::string key;
  // The callback sees every member of the top-level object (depth 1) as a
  // key event followed by its value: a value event for a scalar, or the end
  // event of a nested object or array, which then holds the whole value.
  auto cb = [&](int depth, json::parse_event_t ev, json& parsed) {
    switch (ev) {
      case json::parse_event_t::key:
        if (depth == 1) key = parsed.get<std::string>();
        break;
      case json::parse_event_t::value:
        if (depth == 1) members.emplace_back(key, parsed);
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (depth == 1) members.emplace_back(key, parsed);
        break;
      default:
        break;
    }
    return true;
  };
  json doc = json::parse(text, cb, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return members;
}

bool equal_fold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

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

bool is_time(const json& v) {
  if (v.is_number_float()) return std::isfinite(v.get<double>());
  if (v.is_number()) return true;
  return v.is_string() && number_in_string(v.get_ref<const std::string&>()).has_value();
}

bool is_audience(const json& v) {
  if (v.is_string()) return true;
  if (!v.is_array()) return false;
  for (const json& e : v) {
    if (!e.is_string()) return false;
  }
  return true;
}

// now < floor(exp), exactly for integers of any size.
bool before(std::int64_t now, const json& exp) {
  if (exp.is_number_unsigned()) {
    return now < 0 || static_cast<std::uint64_t>(now) < exp.get<std::uint64_t>();
  }
  if (exp.is_number_integer()) return now < exp.get<std::int64_t>();
  double v = exp.is_string() ? *number_in_string(exp.get_ref<const std::string&>())
                             : exp.get<double>();
  return static_cast<double>(now) < std::floor(v);
}

bool alg_is_known(const json& header) {
  auto it = header.find("alg");
  if (it == header.end() || !it->is_string()) return false;
  const std::string& alg = it->get_ref<const std::string&>();
  for (std::string_view a : kAlgorithms) {
    if (alg == a) return true;
  }
  return false;
}

bool fresh(std::string_view token, std::int64_t now) {
  std::size_t d1 = token.find('.');
  if (d1 == std::string_view::npos) return false;
  std::size_t d2 = token.find('.', d1 + 1);
  if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos) {
    return false;
  }

  std::optional<std::string> header_text = base64url_decode(token.substr(0, d1));
  if (!header_text) return false;
  json header = json::parse(*header_text, nullptr, /*allow_exceptions=*/false);
  if (header.is_discarded() || !header.is_object() || !alg_is_known(header)) return false;

  std::optional<std::string> claims_text = base64url_decode(token.substr(d1 + 1, d2 - d1 - 1));
  if (!claims_text) return false;
  auto members = parse_members(*claims_text);
  if (!members) return false;

  // Each member goes to the registered claim it names (exactly, else without
  // regard to case); a mistyped one spoils the token even if a later member
  // of the same name would be fine, and null clears what came before.
  const json* exp = nullptr;
  for (const auto& member : *members) {
    // Named references rather than a structured binding: older compilers
    // cannot capture a binding in a lambda.
    const std::string& name = member.first;
    const json& value = member.second;
    auto named = [&name](std::string_view claim) {
      return name == claim || equal_fold(name, claim);
    };
    bool ok = true;
    if (named("exp")) {
      ok = value.is_null() || is_time(value);
      exp = value.is_null() ? nullptr : &value;
    } else if (named("nbf") || named("iat")) {
      ok = value.is_null() || is_time(value);
    } else if (named("iss") || named("sub") || named("jti")) {
      ok = value.is_null() || value.is_string();
    } else if (named("aud")) {
      ok = value.is_null() || is_audience(value);
    }
    if (!ok) return false;
  }
  return exp != nullptr && before(now, *exp);
}

}  // namespace

bool token_is_fresh(std::string_view access_token, std::int64_t now_seconds) {
  // The JSON library may throw on conditions not covered by the no-exception
  // parse (allocation); a token that cannot be judged is not fresh.
  try {
    return fresh(access_token, now_seconds);
  } catch (const std::exception&) {
    return false;
  }
}
