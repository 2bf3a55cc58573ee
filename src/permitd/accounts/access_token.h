#pragma once
// Access tokens: JSON Web Tokens signed with HMAC-SHA256 under the service
// key, in compact form (base64url header, claims and signature joined by
// dots, no padding).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace permitd {

struct TokenClaims {
  std::string sub;  // user id
  int64_t iat = 0;  // seconds since the epoch
  int64_t exp = 0;
  std::string jti;  // random token id, the handle for revocation
  // The user's session generation when the token was issued: a password
  // change moves it on and so ends every session begun before.
  int64_t generation = 0;
};

std::string sign_access_token(std::string_view key, const TokenClaims& claims);

// The claims of `token` when its signature is valid under `key` and it is
// well formed; nothing otherwise. Expiry and revocation are the caller's.
std::optional<TokenClaims> verify_access_token(std::string_view key, std::string_view token);

}  // namespace permitd
