#pragma once
// Writing a small file that holds secrets.

#include <string>
#include <string_view>

#include "util/result.h"

// Replaces the content of `path` with `data`, leaving permission bits 0600
// (also when the file had wider ones) and, where allowed, the owner of an
// existing file. The new content goes to a temporary file beside `path`,
// flushed to disk and renamed over it, so that the file holds either the
// old or the new content at every moment; a writer killed on the way
// leaves no more than one finished temporary file, which the next write
// takes away. Where the directory does not allow a new file, the file is
// rewritten in place, but not when the file system is full: that is an
// error and the old content stays. Errors read
// "<operation> <path>: <system message>".
Status write_secret_file(const std::string& path, std::string_view data);
