#pragma once
// The exported form of a license: a JSON document of its fields and an
// HMAC-SHA256 signature over them under the service key, so that whoever
// holds the key can tell a genuine document from an edited one.

#include <string>
#include <string_view>

#include "permitd/licenses/license.h"

namespace permitd {

// The document, pretty-printed, ending in a newline. Its member
// "signature" holds the hex HMAC of the compact JSON of all other members.
std::string license_document(const License& license, std::string_view key);

// Whether `document` parses and its signature matches its other members.
bool verify_license_document(std::string_view document, std::string_view key);

}  // namespace permitd
