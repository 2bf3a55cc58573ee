#pragma once
// Reading a whole file, with the system's message on failure.

#include <string>

#include "util/result.h"

// The content of the file at `path`. A failure gives "open <path>: ..." or
// "read <path>: ..." (a directory fails at the read); `*errnum`, when
// given, receives the errno of the failure.
Result<std::string> read_whole_file(const std::string& path, int* errnum = nullptr);
