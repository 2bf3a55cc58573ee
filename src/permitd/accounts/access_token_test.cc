/*
 * Round-trips one set of claims through signing and verification, then hands verification a table
 * of tokens that must be refused, most of them made by damaging a good one.
 */
#include "permitd/accounts/access_token.h"

#include <gtest/gtest.h>

#include "util/base64url.h"

namespace permitd {
namespace {

const std::string kKey(32, 'k');
const TokenClaims kClaims{"u-0123456789ab", 1700000000, 1700003600, "jti-1", 3};

TEST(AccessToken, SignedTokenVerifiesWithItsClaims) {
  std::string token = sign_access_token(kKey, kClaims);
  auto header = base64url_decode(token.substr(0, token.find('.')));
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(*header, R"({"alg":"HS256","typ":"JWT"})");

  // No time is passed in, so the fixed exp of kClaims does not make this fail once it is past.
  auto claims = verify_access_token(kKey, token);
  ASSERT_TRUE(claims.has_value());
  EXPECT_EQ(claims->sub, kClaims.sub);
  EXPECT_EQ(claims->iat, kClaims.iat);
  EXPECT_EQ(claims->exp, kClaims.exp);
  EXPECT_EQ(claims->jti, kClaims.jti);
  EXPECT_EQ(claims->generation, kClaims.generation);
}

TEST(AccessToken, RefusesForgedAndMalformedTokens) {
  const std::string good = sign_access_token(kKey, kClaims);
  // A signed token has exactly two dots, so the first and the last one bound the claims.
  const size_t d1 = good.find('.');
  const size_t d2 = good.rfind('.');
  const std::string header = good.substr(0, d1);
  const std::string sig = good.substr(d2 + 1);
  // Moves exp from 1700003600 to 1900000000; the old signature was made over other bytes.
  const std::string longer_exp = base64url_encode(
      R"({"exp":1900000000,"iat":1700000000,"jti":"jti-1","sub":"u-0123456789ab"})");
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  // The signature's 43 characters carry 258 bits for 256, so a canonical last character has an
  // index divisible by 4. XOR with 1 sets its lowest bit, as in A (0) to B (1).
  const std::string unused_bit_set(1, alphabet[alphabet.find(good.back()) ^ 1]);
  const std::string none_header = base64url_encode(R"({"alg":"none","typ":"JWT"})");

  struct Case {
    const char* what;
    std::string token;
  } cases[] = {
      {"claims edited, old signature", header + "." + longer_exp + "." + sig},
      {"signed with another key", sign_access_token(std::string(32, 'x'), kClaims)},
      {"alg none, no signature", none_header + "." + good.substr(d1 + 1, d2 - d1 - 1) + "."},
      {"signature removed", good.substr(0, d2 + 1)},
      {"two segments", good.substr(0, d2)},
      {"four segments", good + ".x"},
      {"padding on the signature", good + "="},
      // 32 signature bytes leave two unused bits in the last character;
      // flipping them keeps the bytes but must not keep the token valid.
      {"unused bits of the signature set", good.substr(0, good.size() - 1) + unused_bit_set},
      {"line break in the signature", good.substr(0, d2 + 3) + "\n" + good.substr(d2 + 3)},
      {"not a token", "hello"},
      {"empty", ""},
  };
  // The label tells the cases apart on failure, as they all share this source line.
  for (const auto& c : cases) EXPECT_FALSE(verify_access_token(kKey, c.token)) << c.what;
}

}  // namespace
}  // namespace permitd
