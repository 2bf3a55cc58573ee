#pragma once
// Prompts on standard output answered on standard input. Standard output is
// flushed before every read so the prompt is on screen while we wait.

#include <string>
#include <string_view>

#include "term/word_reader.h"
#include "util/io.h"
#include "util/result.h"

// Prints `text` and reads one word.
WordRead prompt_word(Input& in, Output& out, std::string_view text);

// Prints `text` and reads a password without echo from standard input.
Result<std::string> prompt_password(Input& in, Output& out, std::string_view text);
