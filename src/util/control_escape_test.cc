/*
 * Checks the escaping rule against the shared case table, and that appending keeps what the string
 * already held.
 */
#include "util/control_escape.h"

#include <string>

#include <gtest/gtest.h>

#include "util/control_escape_test_cases.h"

namespace {

TEST(ControlEscape, Rule) {
  for (const test_cases::ControlEscapeCase& c : test_cases::control_escape_cases()) {
    // Printed in quoted form, so a failing case does not send raw controls to the terminal.
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(escaped(c.in), c.out);
    EXPECT_EQ(has_controls(c.in), c.in != c.out);
    // Escaped text holds nothing left to escape.
    EXPECT_EQ(escaped(c.out), c.out);
  }
}

TEST(ControlEscape, AppendsToWhatIsThere) {
  std::string out = "Error: ";
  append_escaped(out, "bad\x1b[0m");
  EXPECT_EQ(out, "Error: bad\\x1b[0m");
}

}  // namespace
