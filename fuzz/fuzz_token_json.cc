// The token cache is read from a file anyone with write access to it can
// shape: decoding must never crash, and what the program writes must read
// back as what it wrote.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/token_json.h"
#include "fuzz_check.h"
#include "util/utf8.h"

namespace {

// `s` with every byte outside a well-formed sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8::sequence_length(s.substr(i));
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

void check_round_trip(const tokenSet& pair, const tokenSet& expected) {
  std::string encoded = encode_token_json(pair);
  Result<tokenSet> back = decode_token_json(encoded);
  FUZZ_CHECK(back.ok(), "the encoder's output does not decode");
  FUZZ_CHECK(back->AccessToken == expected.AccessToken, "AccessToken changed on the way back");
  FUZZ_CHECK(back->RefreshToken == expected.RefreshToken, "RefreshToken changed on the way back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz_text(data, size);

  // The input as a token cache file. Whatever decodes is valid UTF-8, so it
  // must survive a write and a read unchanged.
  Result<tokenSet> decoded = decode_token_json(input);
  if (decoded.ok()) check_round_trip(*decoded, *decoded);

  // The input as a token pair, split at its first NUL byte (or in the
  // middle): as valid UTF-8 it must come back exactly; as raw bytes, with
  // each stray byte turned into U+FFFD.
  size_t cut = input.find('\0');
  if (cut == std::string_view::npos) cut = input.size() / 2;
  std::string_view first = input.substr(0, cut);
  std::string_view second = input.substr(cut < input.size() ? cut + 1 : cut);
  tokenSet valid{valid_utf8(first), valid_utf8(second)};
  check_round_trip(valid, valid);
  check_round_trip(tokenSet{std::string(first), std::string(second)}, valid);
  return 0;
}
