#pragma once
// What a YAML scalar means and how a lookup shows it as text. Plain
// (unquoted) scalars are resolved by the YAML 1.2 core schema; quoted and
// block scalars are always strings.

#include <string>
#include <string_view>

enum class ScalarKind { Null, Bool, Int, Float, String };

// The kind of a plain scalar: null (~, null, Null, NULL, empty), boolean
// (true/True/TRUE/false/False/FALSE), integer (decimal with optional sign,
// 0o octal, 0x hex), float (decimal or exponent form, .inf, .nan) or
// otherwise a string.
ScalarKind resolve_plain_scalar(std::string_view text);

// `text`, a scalar of kind `kind`, as a lookup gives it: integers in
// decimal, floats in plain decimal notation with the fewest digits that
// read back to the same double ("+Inf", "-Inf", "NaN" for the specials),
// booleans as "true"/"false", null as the empty string, strings unchanged.
std::string render_scalar(ScalarKind kind, std::string_view text);
