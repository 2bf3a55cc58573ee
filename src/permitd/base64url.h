#pragma once
// Base64url without padding (RFC 4648 section 5), as JSON Web Tokens use it.

#include <optional>
#include <string>
#include <string_view>

namespace permitd {

std::string base64url_encode(std::string_view bytes);
// Strict decoding: only the url-safe alphabet, no padding, no white space,
// and no leftover bits; anything else gives nothing.
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace permitd
