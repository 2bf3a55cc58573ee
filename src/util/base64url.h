#pragma once
// Base64url without padding, as used by the segments of a signed web token:
// encoding, and strict decoding.

#include <optional>
#include <string>
#include <string_view>

// Decodes `text` written in the URL-safe alphabet (A-Z a-z 0-9 '-' '_')
// without '=' padding. Carriage returns and newlines are skipped; any other
// character, a '=' included, fails, and so does a length that leaves a single
// character after the groups of four. Unused low bits of the last character
// are ignored.
std::optional<std::string> base64url_decode(std::string_view text);

// `bytes` in the URL-safe alphabet without padding; unused low bits of the
// last character are zero, so this is the one canonical form of `bytes`.
std::string base64url_encode(std::string_view bytes);
