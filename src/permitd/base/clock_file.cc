/*
 * Returns a closure that owns the path and the base clock and adds the file's leading integer to
 * each reading.
 */
#include "permitd/base/clock_file.h"

#include <charconv>
#include <cstdint>

#include "util/read_file.h"

namespace permitd {

Clock clock_moved_by_file(std::string path, Clock base) {
  return [path = std::move(path), base = std::move(base)] {
    int64_t seconds = 0;
    if (auto text = read_whole_file(path); text.ok()) {
      const std::string& t = text.value();
      // Parsing stops after the leading number, so "90s" gives 90.
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), seconds);
      if (ec != std::errc()) seconds = 0;
    }
    return base() + std::chrono::seconds(seconds);
  };
}

}  // namespace permitd
