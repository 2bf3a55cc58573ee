#pragma once
// SHA-256 based primitives shared by the token signer, the password store and
// the license documents.

#include <string>
#include <string_view>

namespace permitd {

// The 32-byte HMAC-SHA256 of `data` under `key`.
std::string hmac_sha256(std::string_view key, std::string_view data);
// The 32-byte SHA-256 digest of `data`.
std::string sha256(std::string_view data);
// Equality that takes the same time wherever the first difference lies.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace permitd
