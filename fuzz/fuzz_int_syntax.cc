// Integer flag values are typed by the user: every text must give a number
// or one of the two parser messages, and the signed and unsigned readers
// must agree where their ranges overlap.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/int_syntax.h"
#include "fuzz_check.h"
#include "util/quote.h"

namespace {

void check_failure(std::string_view text, const std::string& message) {
  std::string head = "parsing " + quote(text) + ": ";
  FUZZ_CHECK(message == head + "invalid syntax" || message == head + "value out of range",
             message.c_str());
}

bool has_sign(std::string_view s) { return !s.empty() && (s[0] == '+' || s[0] == '-'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz_text(data, size);

  Result<std::uint64_t> u = cli::parse_uint64(text);
  Result<std::int32_t> i = cli::parse_int32(text);
  if (!u.ok()) check_failure(text, u.message());
  if (!i.ok()) check_failure(text, i.message());

  if (u.ok()) {
    // What was read reads back the same when written in decimal.
    Result<std::uint64_t> again = cli::parse_uint64(std::to_string(*u));
    FUZZ_CHECK(again.ok() && *again == *u, "decimal form of a parsed value differs");
    FUZZ_CHECK(!has_sign(text), "unsigned value accepted with a sign");
    // Within the signed range both readers agree.
    if (*u <= INT32_MAX)
      FUZZ_CHECK(i.ok() && static_cast<std::uint64_t>(*i) == *u, "readers disagree");
  }
  if (i.ok()) {
    Result<std::int32_t> again = cli::parse_int32(std::to_string(*i));
    FUZZ_CHECK(again.ok() && *again == *i, "decimal form of a parsed value differs");
    if (!has_sign(text))
      FUZZ_CHECK(u.ok() && *u == static_cast<std::uint64_t>(*i), "readers disagree");
    // A sign in front of an unsigned literal only changes the sign.
    std::string_view magnitude = has_sign(text) ? text.substr(1) : text;
    Result<std::uint64_t> m = cli::parse_uint64(magnitude);
    FUZZ_CHECK(m.ok(), "signed value whose magnitude does not parse");
    std::int64_t expect =
        text[0] == '-' ? -static_cast<std::int64_t>(*m) : static_cast<std::int64_t>(*m);
    FUZZ_CHECK(expect == *i, "sign applied wrongly");
  }
  return 0;
}
