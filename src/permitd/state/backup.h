#pragma once
// A copy of a state file taken while a service may be writing to it. A plain
// file copy misses what still sits in the write-ahead log, or catches the
// database half written; SQLite's online backup reads one consistent
// snapshot instead, without keeping the service from writing meanwhile.

#include <string>

#include "util/result.h"

namespace permitd {

// Copies the state file `from` into the new file `to` (made readable by its
// owner only; an existing `to` is refused, never overwritten), then checks
// the copy with SQLite's integrity check. The copy holds everything
// committed before the backup began. On failure `to` is removed again.
Status backup_state_file(const std::string& from, const std::string& to);

}  // namespace permitd
