#pragma once
// The token cache's content: one JSON object with the string members
// "AccessToken" and "RefreshToken".

#include <string>
#include <string_view>

#include "config/token_set.h"
#include "util/result.h"

// Decodes `content` by the rule of read_token_json (config/token_json_reader.h):
// exactly one JSON value with optional white space around it, invalid UTF-8
// and lone surrogate escapes inside strings as U+FFFD. `null` gives the
// empty pair; any other value that is not an object is an error. Members are
// matched to the fields by name, exactly first and then ignoring ASCII letter
// case; other members are ignored whatever they hold, a later member wins, a
// null member changes nothing and a member of another type than string is an
// error.
Result<tokenSet> decode_token_json(std::string_view content);

// {"AccessToken":"...","RefreshToken":"..."} with no white space. Strings
// are escaped in the standard way, with <, >, &, U+2028 and U+2029 also as
// \u escapes and each invalid UTF-8 byte as \ufffd.
std::string encode_token_json(const tokenSet& tokens);
