#pragma once
// Checks a failed in-process run against its message: exit status 1, the
// framework's "Error: <message>" line first on standard error and the
// entry's "command failed: <message>" line last. The usage text between the
// two is the framework's business and is not compared here.

#include <string>

#include <gtest/gtest.h>

#include "support/cli_harness.h"

inline ::testing::AssertionResult failed_with(const CliRun& r, const std::string& message) {
  const std::string first = "Error: " + message + "\n";
  const std::string last = "\ncommand failed: " + message + "\n";
  bool ok = r.status == 1 && r.err.compare(0, first.size(), first) == 0 &&
            r.err.size() >= last.size() &&
            r.err.compare(r.err.size() - last.size(), last.size(), last) == 0;
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "status " << r.status << ", expected the message\n  " << message << "\nstderr:\n"
         << r.err;
}
