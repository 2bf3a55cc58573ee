#pragma once
// Integer literals as flags accept them: decimal, or with a base prefix 0x,
// 0o or 0b (either case), a lone leading 0 meaning octal ("010" is 8), and
// underscores between digits or between the prefix and a digit ("1_000",
// "0x_1F"). Only the signed form takes a leading + or -.
//
// Failures read `parsing "<text>": invalid syntax` or
// `parsing "<text>": value out of range`, with the text as given.

#include <cstdint>
#include <string_view>

#include "util/result.h"

namespace cli {

Result<std::int32_t> parse_int32(std::string_view text);
Result<std::uint64_t> parse_uint64(std::string_view text);

}  // namespace cli
