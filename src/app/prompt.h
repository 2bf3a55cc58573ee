#pragma once
// Prompts on standard output answered on standard input. Standard output is
// flushed before every read so the prompt is on screen while we wait.

#include <string>
#include <string_view>

#include "app/env.h"
#include "term/word_reader.h"
#include "util/result.h"

// Prints `text` and reads one word.
WordRead prompt_word(Env& env, std::string_view text);

// Prints `text` and reads a password without echo from standard input.
Result<std::string> prompt_password(Env& env, std::string_view text);
