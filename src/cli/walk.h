#pragma once
// Finding the command that the leading words of the arguments name.

#include "cli/command.h"
#include "util/result.h"

namespace cli {

struct Walked {
  Command* cmd = nullptr;  // the command reached
  Args rest;               // the arguments less the command words, in order
};

// Follows the leading words of `args` down from `root`. Flags may stand
// between the words; a `--name` (without "=") whose flag, known on the
// command reached so far, takes a value also passes over the next argument,
// and `--` ends the walk. Below the root a word that names no sub-command
// ends the walk; at the root it is the error
// `unknown command "<word>" for "<root>"`, followed by suggestions when
// some command names are close to the word.
Result<Walked> walk(Command& root, const Args& args);

}  // namespace cli
