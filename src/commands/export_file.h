#pragma once
// Where `license export` writes and how.

#include <string>
#include <string_view>

#include "util/result.h"

// The local file name for an export reply: the last path component of the
// suggested `file_path`, or "license_<key>.key" when that is empty, begins
// with "." (so also "." and "..") or holds a control character (any byte
// below 0x20, DEL, U+0080..U+009F, or a byte 80..9F outside any UTF-8
// character). The name never has a directory part.
std::string export_file_name(std::string_view file_path, std::string_view key);

// Writes `content` to `name` in the working directory: created with 0644
// (less the umask), or truncated keeping its permissions. The name comes from
// the remote service, so a symbolic link standing at that name is not
// followed, and a name holding a NUL byte is refused rather than cut short.
// Only a regular file is written: anything else standing at that name (a
// FIFO, a device, a socket) fails with "open <name>: not a regular file",
// without waiting and without being written to.
Status write_export_file(const std::string& name, std::string_view content);
