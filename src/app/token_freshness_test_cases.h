/*
 * Builds tokens and lists inputs with the verdict expected for each. The claims and header tables
 * hold bare JSON text that the caller wraps with token(), so one segment varies at a time. The
 * shape table holds finished tokens, because there the dots and the encoding are what varies. The
 * fractional table carries a clock in each row, while the verdicts of the other tables assume
 * 1700000000.
 */
#pragma once
// The access token freshness test's cases, kept once: token_freshness_test
// checks the verdicts against them, and the fuzz seed writer
// (fuzz/write_seeds.cc) starts the freshness check's fuzzing from the tokens.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/base64url.h"

namespace test_cases {

using namespace std::string_view_literals;

constexpr std::string_view kHS256 = R"({"alg":"HS256","typ":"JWT"})";

// The claims the header cases are paired with: fresh at the tests' clock.
constexpr std::string_view kFreshClaims = R"({"exp":1800000000})";

// Only the header and claims are encoded; `sig` is appended as given, so a caller can pass "" and
// get a token that ends in its second dot. Neither JSON text is checked, which lets the tables
// feed malformed input through the same path.
inline std::string token(std::string_view header, std::string_view claims,
                         std::string_view sig = "c2ln") {
  return base64url_encode(header) + "." + base64url_encode(claims) + "." + std::string(sig);
}

// Claims under an HS256 header, and whether they are fresh at 1700000000.
struct TokenClaimsCase {
  const char* name;
  // A view rather than a C string, so that a row can hold a NUL byte and text after it. The rows
  // point at string literals, which outlive the returned vector; text built at run time would need
  // an owning type here.
  std::string_view claims;
  bool fresh;
};

// A row turns false either because a registered claim has the wrong type, which rejects the token
// at once, or because the `exp` left after the last member is absent or not later than the clock.
// That is why {"exp":"x","exp":1800000000} fails although its second value is good, while
// {"exp":1600000000,"exp":1800000000} passes.
inline std::vector<TokenClaimsCase> token_claims_cases() {
  // Some rows pin one number path each. 18446744073709551615 overflows 64 bits and has no minus
  // sign, so it counts as far in the future. 1e999 has an exponent, must fit a double and does
  // not, so it is refused as `exp` but ignored in a claim that is not registered. The rows with a
  // NUL need their sv suffix: as a plain C string, the first would end after the closing brace and
  // be an ordinary fresh token.
  return {
      {"exp in the future", R"({"exp":1700000001})", true},
      {"exp now", R"({"exp":1700000000})", false},
      {"exp in the past", R"({"exp":1600000000})", false},
      {"no exp", R"({"sub":"alice","iat":1600000000})", false},
      {"exp null", R"({"exp":null})", false},
      {"exp a numeric string", R"({"exp":"1700000001"})", true},
      {"exp a numeric string in the past", R"({"exp":"1699999999"})", false},
      {"exp a string with an exponent", R"({"exp":"1.8e9"})", true},
      {"exp a float", R"({"exp":1.8e9})", true},
      {"exp fraction rounded down", R"({"exp":1700000000.9})", false},
      {"exp a string fraction rounded down", R"({"exp":"1700000000.9"})", false},
      {"exp a word", R"({"exp":"soon"})", false},
      {"exp a string with blanks", R"({"exp":" 1800000000"})", false},
      {"exp hexadecimal", R"({"exp":"0x7fffffff"})", false},
      // A string must hold a number as JSON writes one.
      {"exp a string with a plus sign", R"({"exp":"+1800000000"})", false},
      {"exp a string with a leading zero", R"({"exp":"01800000000"})", false},
      {"exp a string with a bare point", R"({"exp":".18e10"})", false},
      {"exp a string ending in a point", R"({"exp":"1800000000."})", false},
      {"exp infinite", R"({"exp":"inf"})", false},
      {"exp a bool", R"({"exp":true})", false},
      {"exp too large for a double", R"({"exp":1e400})", false},
      {"exp huge integer", R"({"exp":18446744073709551615})", true},
      {"exp negative", R"({"exp":-5})", false},
      {"all claims well typed",
       R"({"iss":"svc","sub":"alice","aud":"ctl","exp":1800000000,"nbf":"1","iat":1.5,"jti":"x"})",
       true},
      {"nbf and iat not compared", R"({"exp":1800000000,"nbf":1900000000,"iat":1900000000})", true},
      {"null claims", R"({"iss":null,"sub":null,"aud":null,"nbf":null,"exp":1800000000})", true},
      {"aud array of strings", R"({"aud":["a","b"],"exp":1800000000})", true},
      {"aud empty array", R"({"aud":[],"exp":1800000000})", true},
      {"aud number", R"({"aud":5,"exp":1800000000})", false},
      {"aud array with a number", R"({"aud":["a",1],"exp":1800000000})", false},
      {"aud array with null", R"({"aud":["a",null],"exp":1800000000})", false},
      {"iss number", R"({"iss":1,"exp":1800000000})", false},
      {"sub object", R"({"sub":{},"exp":1800000000})", false},
      {"jti array", R"({"jti":["x"],"exp":1800000000})", false},
      {"nbf word", R"({"nbf":"later","exp":1800000000})", false},
      {"iat bool", R"({"iat":false,"exp":1800000000})", false},
      {"other members ignored", R"({"role":5,"scope":[1,{}],"exp":1800000000})", true},
      {"name in other case", R"({"EXP":1800000000})", true},
      {"name in other case, wrong type", R"({"Iss":7,"exp":1800000000})", false},
      {"later duplicate wins", R"({"exp":1800000000,"exp":1600000000})", false},
      {"later duplicate wins, the other way", R"({"exp":1600000000,"exp":1800000000})", true},
      {"later member of other case wins", R"({"exp":1800000000,"Exp":1600000000})", false},
      {"later null clears", R"({"exp":1800000000,"EXP":null})", false},
      {"mistyped duplicate spoils", R"({"exp":"x","exp":1800000000})", false},
      {"claims an array", R"([{"exp":1800000000}])", false},
      {"claims null", "null", false},
      {"claims not JSON", "exp=1800000000", false},
      {"claims with trailing text", R"({"exp":1800000000} x)", false},
      // Read by the token cache's rule: one JSON value and nothing after it,
      // other members' numbers of any size, strings repaired rather than
      // refused.
      {"claims with a NUL and junk after", "{\"exp\":1800000000}\0junk"sv, false},
      {"claims with a NUL inside", "{\"exp\":1800000000\0}"sv, false},
      {"claims after a byte order mark", "\xEF\xBB\xBF{\"exp\":1800000000}", false},
      {"huge number in another claim", R"({"x":1e999,"exp":1800000000})", true},
      {"huge number deep in another claim", R"({"x":[{"y":-1e999}],"exp":1800000000})", true},
      {"exp a huge integer", R"({"exp":1e999})", false},
      {"claims invalid UTF-8", "{\"exp\":1800000000,\"n\":\"\xff\"}", true},
      {"claims with a lone surrogate", R"({"exp":1800000000,"n":"\ud800"})", true},
  };
}

// Headers over kFreshClaims, and whether the token is fresh.
struct TokenHeaderCase {
  // Doubles as the failure label in the test, so this table has no name field.
  std::string_view header;
  bool fresh;
};

// The first fourteen rows cover each entry of kAlgorithms in token_freshness.cc, so an algorithm
// added there needs a row here. Matching is exact in both the value and the member name: "hs256"
// and "ALG" are refused, whereas claim names are accepted in either case.
inline std::vector<TokenHeaderCase> token_header_cases() {
  return {
      {R"({"alg":"HS256"})", true},
      {R"({"alg":"HS384"})", true},
      {R"({"alg":"HS512"})", true},
      {R"({"alg":"RS256"})", true},
      {R"({"alg":"RS384"})", true},
      {R"({"alg":"RS512"})", true},
      {R"({"alg":"PS256"})", true},
      {R"({"alg":"PS384"})", true},
      {R"({"alg":"PS512"})", true},
      {R"({"alg":"ES256"})", true},
      {R"({"alg":"ES384"})", true},
      {R"({"alg":"ES512"})", true},
      {R"({"alg":"EdDSA"})", true},
      {R"({"alg":"none"})", true},
      {R"({"alg":"hs256"})", false},
      {R"({"alg":"HS257"})", false},
      {R"({"alg":"NONE"})", false},
      {R"({"alg":"eddsa"})", false},
      {R"({"alg":256})", false},
      {R"({"alg":null})", false},
      {R"({"typ":"JWT"})", false},
      {R"({"ALG":"HS256"})", false},
      {R"(["HS256"])", false},
      {"not json", false},
      {"", false},
      // The token cache's reading rule, as for the claims.
      {"{\"alg\":\"HS256\"}\0junk"sv, false},
      {"\xEF\xBB\xBF{\"alg\":\"HS256\"}", false},
      {R"({"alg":"HS256","x":1e999})", true},
      {"{\"alg\":\"HS256\",\"kid\":\"\xff\"}", true},
  };
}

// Whole tokens, well formed or not.
struct TokenShapeCase {
  const char* name;
  // Owns its text, since the rows are joined at run time from locals that are gone when the
  // function returns.
  std::string tok;
  bool fresh;
};

// The valid header and claims are encoded once, and each row then bends the text around them. The
// check needs exactly two dots, so one dot or three fail before anything is decoded. The third
// segment is never decoded, which is why an empty one and "!!" both stay fresh.
inline std::vector<TokenShapeCase> token_shape_cases() {
  const std::string h = base64url_encode(kHS256);
  const std::string p = base64url_encode(kFreshClaims);
  return {
      {"well formed", h + "." + p + ".c2ln", true},
      {"empty signature", h + "." + p + ".", true},
      {"signature not base64url", h + "." + p + ".!!", true},
      {"empty token", "", false},
      {"one dot", h + "." + p, false},
      {"four segments", h + "." + p + ".c2ln.c2ln", false},
      {"padding", h + "." + p + "=." + "c2ln", false},
      {"standard alphabet", h + "." + p + "+." + "c2ln", false},
      {"line breaks skipped", h.substr(0, 4) + "\r\n" + h.substr(4) + "." + p + ".c2ln", true},
      {"empty header", "." + p + ".c2ln", false},
      {"empty claims", h + "..c2ln", false},
  };
}

// An `exp` with a fraction, a clock, and whether the token is fresh then;
// each is tried as a number and as a string.
struct FractionalExpCase {
  // Text rather than a double, so that the digits reach the parser as written: "1999" and "1999.0"
  // take different paths when unquoted, the first as a 64-bit integer, the second as a double.
  std::string_view exp;
  std::int64_t now;
  bool fresh;
};

// The clocks sit on both sides of the rounded value. 1999.9 becomes 1999, so 1998 is before it and
// 1999 is not. The negative rows tell rounding down from cutting off the fraction: -0.5 becomes
// -1, so a clock of -1 is not fresh, though it would be if the result were 0.
inline std::vector<FractionalExpCase> fractional_exp_cases() {
  return {
      {"1999.9", 1998, true},  {"1999.9", 1999, false}, {"1999.0", 1998, true},
      {"1999.0", 1999, false}, {"1999", 1999, false},   {"1999", 1998, true},
      {"-0.5", -2, true},      {"-0.5", -1, false},
  };
}

// `exp` is pasted in without escaping, so it must already be a JSON number: 1999.9 gives
// {"exp":1999.9}, or {"exp":"1999.9"} when quoted.
inline std::string fractional_exp_claims(std::string_view exp, bool quoted) {
  return quoted ? "{\"exp\":\"" + std::string(exp) + "\"}" : "{\"exp\":" + std::string(exp) + "}";
}

}  // namespace test_cases
