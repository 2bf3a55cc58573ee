#pragma once
// Writing a whole buffer to a file descriptor.

#include <string_view>

// Writes all of `data` to `fd`, going on after short writes and after
// interruptions by signals. False, with errno set, when a write fails (EIO
// for a write that wrote nothing).
bool write_all(int fd, std::string_view data);
