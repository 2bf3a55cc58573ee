/*
 * Runs token_is_fresh over the shared case tables, one test per table, plus one token with an
 * empty signature. The claims and header tests each vary one segment and keep the other valid, so
 * a wrong verdict points at the segment that varies.
 */
#include "app/token_freshness.h"

#include <string>

#include <gtest/gtest.h>

#include "app/token_freshness_test_cases.h"

namespace {

using test_cases::kFreshClaims;
using test_cases::kHS256;
using test_cases::token;

// The tables' verdicts hold at this clock: an `exp` of 1700000001 is fresh, 1700000000 is not.
constexpr std::int64_t kNow = 1700000000;

TEST(TokenIsFresh, Claims) {
  for (const auto& c : test_cases::token_claims_cases()) {
    EXPECT_EQ(token_is_fresh(token(kHS256, c.claims), kNow), c.fresh) << c.name;
  }
}

TEST(TokenIsFresh, Header) {
  for (const auto& c : test_cases::token_header_cases()) {
    EXPECT_EQ(token_is_fresh(token(c.header, kFreshClaims), kNow), c.fresh) << c.header;
  }
}

TEST(TokenIsFresh, Shape) {
  for (const auto& c : test_cases::token_shape_cases()) {
    EXPECT_EQ(token_is_fresh(c.tok, kNow), c.fresh) << c.name;
  }
}

TEST(TokenIsFresh, NoneWithEmptySignature) {
  EXPECT_TRUE(token_is_fresh(token(R"({"alg":"none"})", R"({"exp":1800000000})", ""), kNow));
}

// `exp` is rounded down to a whole second before it is compared.
TEST(TokenIsFresh, FractionalExp) {
  for (const auto& c : test_cases::fractional_exp_cases()) {
    for (bool quoted : {false, true}) {
      std::string claims = test_cases::fractional_exp_claims(c.exp, quoted);
      EXPECT_EQ(token_is_fresh(token(kHS256, claims), c.now), c.fresh) << claims << " " << c.now;
    }
  }
}

}  // namespace
