#pragma once
// Double-quoted rendering of a value inside a message, so that blanks and
// empty values stay visible: "a \"b\" c".

#include <string>
#include <string_view>

// `text` in double quotes, with a backslash before every `"` and `\` in it.
std::string quote(std::string_view text);
