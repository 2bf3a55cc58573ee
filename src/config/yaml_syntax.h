#pragma once
// A second, strict reading of a YAML text for well-formedness alone.

#include <string_view>

#include "util/result.h"

// Refuses a text that is not well-formed YAML, with the message
// "line L, column C: <problem>". The decoder of the settings lets a few
// malformed texts through (a quoted scalar left open at the end of the text,
// a mapping entry after a top-level sequence); this reading, by the reference
// C parser, does not. It looks at syntax only: anchors, tags and keys are
// the decoder's business.
Status check_yaml_syntax(std::string_view content);
