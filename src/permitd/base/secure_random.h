#pragma once
// Unpredictable values from the operating system's generator (through
// OpenSSL). The process stops if the generator fails: nothing the service
// makes (keys, codes, salts, token ids) would be safe without it.

#include <cstddef>
#include <string>
#include <string_view>

namespace permitd {

// `n` random bytes.
std::string random_bytes(size_t n);
// `n` random bytes written as 2n lower-case hex digits.
std::string random_hex(size_t n);
// `n` characters drawn uniformly from `alphabet` (at most 256 characters).
std::string random_chars(size_t n, std::string_view alphabet);

}  // namespace permitd
