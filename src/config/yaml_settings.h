#pragma once
// Decoding a YAML configuration file into settings with lower-case keys.

#include <string_view>

#include "config/config_value.h"
#include "util/result.h"

// The mapping at the top of `content`. An empty document, or one holding
// only comments or a null, has no settings. A syntax error anywhere in the
// text, a top level that is not a mapping, a key that is not a scalar, a key
// written twice in one mapping or an alias that refers to a node containing
// it gives the decoder's message. Keys are lower-cased at every level; of
// two different keys that then coincide ("api" and "API") the later wins.
Result<ConfigMap> decode_yaml_settings(std::string_view content);
