#include "permitd/base/secure_random.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "permitd/base/hex.h"

namespace permitd {

std::string random_bytes(size_t n) {
  std::string out(n, '\0');
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    std::fputs("permitd: the random number generator failed\n", stderr);
    std::abort();
  }
  return out;
}

std::string random_hex(size_t n) { return to_hex(random_bytes(n)); }

std::string random_chars(size_t n, std::string_view alphabet) {
  // Bytes at or above the largest multiple of the alphabet size are thrown
  // away so that every character is equally likely.
  const unsigned size = static_cast<unsigned>(alphabet.size());
  const unsigned limit = 256 - 256 % size;
  std::string out;
  out.reserve(n);
  while (out.size() < n) {
    for (unsigned char b : random_bytes(n - out.size() + 8)) {
      if (b >= limit) continue;
      out += alphabet[b % size];
      if (out.size() == n) break;
    }
  }
  return out;
}

}  // namespace permitd
