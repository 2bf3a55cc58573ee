#pragma once
// Whether the cached access token can be used as it is, judged from its own
// claims, so that a login is asked for only when it cannot.

#include <cstdint>
#include <string_view>

// True when `access_token` is a well-formed signed web token (three
// base64url segments holding a JSON header and JSON claims, the registered
// claims of their standard types, a known `alg`) whose `exp` lies strictly
// after `now_seconds` (seconds since 1970-01-01 UTC), `exp` rounded down to
// a whole second. The signature is not looked at.
bool token_is_fresh(std::string_view access_token, std::int64_t now_seconds);
