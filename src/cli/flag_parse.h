#pragma once
// Reading a command's flags out of the arguments left after the command
// words: `--name value`, `--name=value`, a bool `--name` alone, one-letter
// flags that may be combined (`-h`, `-hx`), `--` ending the flags.

#include <string_view>

#include "cli/command.h"
#include "util/result.h"

namespace cli {

// Accepts 1, t, T, TRUE, true, True and 0, f, F, FALSE, false, False;
// anything else is `parsing "<text>": invalid syntax`.
Result<bool> parse_bool(std::string_view text);

// Stores `value` in the flag's target and marks it changed, or gives the
// error `invalid argument "<value>" for "--<name>" flag: <parser's message>`.
Status set_flag(Flag& flag, std::string_view value);

// Puts every flag of `cmd` back to its default and unmarks it, so that a
// tree can run more than once.
void reset_flags(Command& cmd);

// Parses `args` against the flags of `cmd` alone; what is not a flag or a
// flag's value is appended to `*positional`, in order.
Status parse_flags(Command& cmd, const Args& args, Args* positional);

}  // namespace cli
