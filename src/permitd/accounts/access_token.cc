/*
 * Signs claims into a three-part token and turns such a token back into claims. Both directions
 * compute the HMAC over the same bytes: the encoded header and body with the dot between them.
 * Verification goes from the token's shape to the signature and then to the JSON, and a refusal is
 * the same empty result at whichever step it happens.
 */
#include "permitd/accounts/access_token.h"

#include <nlohmann/json.hpp>

#include "permitd/base/digest.h"
#include "util/base64url.h"

namespace permitd {

namespace {
constexpr std::string_view kHeader = R"({"alg":"HS256","typ":"JWT"})";

// Only the canonical spelling of the bytes is taken (no line breaks, no set
// unused bits), so that a token cannot be altered and still pass.
std::optional<std::string> decode_segment(std::string_view segment) {
  auto raw = base64url_decode(segment);
  if (!raw || base64url_encode(*raw) != segment) return std::nullopt;
  return raw;
}

std::optional<nlohmann::json> decode_object(std::string_view segment) {
  auto raw = decode_segment(segment);
  if (!raw) return std::nullopt;
  // With exceptions off, bad JSON yields a discarded value, which is_object() rejects along with
  // arrays and scalars.
  auto j = nlohmann::json::parse(*raw, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  return j;
}
}  // namespace

std::string sign_access_token(std::string_view key, const TokenClaims& claims) {
  // The object sorts its keys, so the claims are written as exp, gen, iat, jti, sub. Verification
  // hashes the text it receives and does not depend on that order.
  nlohmann::json body = {{"sub", claims.sub},
                         {"iat", claims.iat},
                         {"exp", claims.exp},
                         {"jti", claims.jti},
                         {"gen", claims.generation}};
  std::string signing_input = base64url_encode(kHeader);
  signing_input += '.';
  signing_input += base64url_encode(body.dump());
  std::string sig = base64url_encode(hmac_sha256(key, signing_input));
  return signing_input + "." + sig;
}

std::optional<TokenClaims> verify_access_token(std::string_view key, std::string_view token) {
  size_t first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  size_t second = token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
    return std::nullopt;

  // The signature is checked before anything of the token is parsed.
  auto sig = decode_segment(token.substr(second + 1));
  if (!sig || !constant_time_equal(*sig, hmac_sha256(key, token.substr(0, second))))
    return std::nullopt;

  auto header = decode_object(token.substr(0, first));
  // In aa.bbb.c, first is 2 and second is 6, so the body is the 3 characters from index 3.
  auto body = decode_object(token.substr(first + 1, second - first - 1));
  if (!header || !body) return std::nullopt;
  auto alg = header->find("alg");
  // An alg that is not a string compares unequal too.
  if (alg == header->end() || *alg != "HS256") return std::nullopt;

  auto sub = body->find("sub");
  auto jti = body->find("jti");
  auto iat = body->find("iat");
  auto exp = body->find("exp");
  auto gen = body->find("gen");
  // Types are settled before the get calls below, which would throw for a non-string sub and cut a
  // time such as 1.5 down to 1.
  if (sub == body->end() || !sub->is_string() || jti == body->end() || !jti->is_string() ||
      iat == body->end() || !iat->is_number_integer() || exp == body->end() ||
      !exp->is_number_integer() || gen == body->end() || !gen->is_number_integer())
    return std::nullopt;
  return TokenClaims{sub->get<std::string>(), iat->get<int64_t>(), exp->get<int64_t>(),
                     jti->get<std::string>(), gen->get<int64_t>()};
}

}  // namespace permitd
