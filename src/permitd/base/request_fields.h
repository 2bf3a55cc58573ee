#pragma once
// Bounds on what a request may carry. Every string field of every request
// has a largest size, so that one caller cannot store rows that make later
// answers too large for anyone; names, e-mail addresses, device ids and real
// names also may not hold control characters, so that what one caller stored
// never drives another's terminal.

#include <cstddef>
#include <string_view>

#include "permitd/base/outcome.h"

namespace permitd {

inline constexpr size_t kMaxNameBytes = 128;  // user names, real names, filters
inline constexpr size_t kMaxEmailBytes = 254;
inline constexpr size_t kMaxDeviceIdBytes = 256;
inline constexpr size_t kMaxKeyBytes = 128;  // license keys, user ids, codes, words
inline constexpr size_t kMaxPasswordBytes = 1024;
inline constexpr size_t kMaxTokenBytes = 512;

// Whether `text` holds a byte below 0x20, DEL, or a C1 control (U+0080 to
// U+009F, the UTF-8 pairs C2 80 to C2 9F).
bool has_control_characters(std::string_view text);

// One field of a request as the checks see it. `label` names the field in
// the refusal; the value itself never appears there.
struct Field {
  std::string_view label;
  std::string_view value;
  size_t max_bytes;
  bool plain_text;  // control characters refused
};

// InvalidArgument "<label> is longer than <n> bytes" or "<label> must not
// contain control characters" for the first field that breaks its bound.
Outcome<Done> check_fields(std::initializer_list<Field> fields);

}  // namespace permitd
