#pragma once
// A clock that tests can move: the system clock plus the whole number of
// seconds written in a file, read again at every reading. A missing or
// unreadable file counts as 0, so a test can make it when it needs to.

#include <string>

#include "permitd/base/clock.h"

namespace permitd {

Clock clock_moved_by_file(std::string path, Clock base = system_clock());

}  // namespace permitd
