#pragma once
// The one rule for reading JSON that the service made: the token cache and
// the header and claims inside an access token are read alike.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

struct JsonMember;

struct JsonValue {
  enum class Kind { Null, Boolean, Number, String, Object, Array };
  Kind kind = Kind::Null;
  // A string decoded; a number as written (checked against JSON's grammar
  // but not converted, so that no size of number is an error where nobody
  // reads it); "true" or "false".
  std::string text;
  // An object's members in the order written, a repeated name included.
  std::vector<JsonMember> members;
  // An array's elements.
  std::vector<JsonValue> items;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

// "a string", "a number", "an object", ...: the kind as messages name it.
const char* json_kind_name(JsonValue::Kind kind);

// Values below this depth (the top level being 0) are checked but not kept:
// their container is given with its kind and no members or elements.
inline constexpr std::size_t kJsonKeptDepth = 2;

// Reads `content`, which must be exactly one JSON value with optional white
// space (blank, tab, line feed, carriage return) around it; anything else
// (a second value, trailing bytes, a NUL byte or a byte order mark anywhere
// outside a string) is an error, worded "invalid JSON at byte N: ..." with
// N counted from 1, or "invalid JSON at end of input: ...". Inside strings,
// each byte of invalid UTF-8 and each lone surrogate escape becomes U+FFFD
// and is no error. The error never holds text of the content.
Result<JsonValue> read_token_json(std::string_view content);
