// The cached access token is whatever the service, or anyone who can write
// the token cache, put there: judging it must never crash, and the verdict
// may depend on the clock only through `exp`.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "app/token_freshness.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view token = fuzz_text(data, size);
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t nows[] = {kMin, -1, 0, 1'700'000'000, 4'102'444'800, kMax - 1, kMax};

  // Fresh at some moment means fresh at every earlier one.
  bool later_fresh = false;
  for (auto it = std::rbegin(nows); it != std::rend(nows); ++it) {
    bool fresh = token_is_fresh(token, *it);
    FUZZ_CHECK(fresh || !later_fresh, "fresh later but not earlier");
    later_fresh = fresh;
    if (fresh && *it > kMin) {
      FUZZ_CHECK(token_is_fresh(token, *it - 1), "fresh now but not a second earlier");
    }
  }
  return 0;
}
