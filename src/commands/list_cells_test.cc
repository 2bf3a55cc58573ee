/*
 * Checks both time cells against their shared case tables, setting the local zone before each case
 * because the same instant reads differently from zone to zone.
 */
#include "commands/list_cells.h"

#include <gtest/gtest.h>

#include <string_view>

#include "commands/list_cells_test_cases.h"
#include "support/local_zone.h"

namespace {

TEST_F(LocalZone, FormatExpiration) {
  for (const auto& c : test_cases::expiration_cell_cases()) {
    use_zone(c.zone);
    EXPECT_EQ(formatExpiration(c.in), c.want) << c.zone << " " << c.in;
  }
}

TEST_F(LocalZone, FormatCreateTime) {
  for (const auto& c : test_cases::create_time_cell_cases()) {
    use_zone(c.zone);
    EXPECT_EQ(format_create_time(c.in), c.want) << c.zone << " " << c.in;
  }
}

}  // namespace
