#pragma once
// Reading a whole file, with the system's message on failure.

#include <cstddef>
#include <string>

#include "util/result.h"

// The content of the file at `path`. A failure gives "open <path>: ..." or
// "read <path>: ..." (a directory fails at the read); `*errnum`, when
// given, receives the errno of the failure.
Result<std::string> read_whole_file(const std::string& path, int* errnum = nullptr);

// Files that no real small file (a configuration, a token cache) reaches.
inline constexpr std::size_t kSmallFileLimit = std::size_t{1024} * 1024;

// The content of the regular file at `path` (symbolic links followed), read
// as read_whole_file does, for files whose name or content may have been
// put there by someone else: whatever stands at the path, the read never
// waits and never takes more than `limit` bytes. A directory fails as
// read_whole_file says; anything else that is not a regular file (a FIFO, a
// device, a socket) fails with "read <path>: not a regular file", and a file
// of more than `limit` bytes with "read <path>: file too large", both without
// an errno.
Result<std::string> read_small_file(const std::string& path, int* errnum = nullptr,
                                    std::size_t limit = kSmallFileLimit);
