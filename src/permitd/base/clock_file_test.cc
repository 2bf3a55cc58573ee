/*
 * Checks the moved clock against a fixed base, so each expected time is exact.
 */
#include "permitd/base/clock_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace permitd {
namespace {

TEST(ClockFile, AddsTheSecondsInTheFileAtEachReading) {
  TempDir dir("permitd-clock");
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir / "offset";
  const TimePoint base{std::chrono::seconds(1'000'000)};
  Clock clock = clock_moved_by_file(path, [base] { return base; });

  EXPECT_EQ(clock(), base) << "no file yet";
  const std::pair<std::string, int64_t> cases[] = {
      {"3600\n", 3600}, {"-60", -60}, {"", 0}, {"soon", 0}, {"90s", 90}};
  for (const auto& [text, seconds] : cases) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the clock reads it.
    std::ofstream(path, std::ios::trunc) << text;
    EXPECT_EQ(clock(), base + std::chrono::seconds(seconds)) << text;
  }
}

}  // namespace
}  // namespace permitd
