/*
 * Picks a test's seed from the environment or the system's random source and prints it for replay.
 */
#include "support/test_seed.h"

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include <gtest/gtest.h>

std::uint32_t test_seed() {
  std::uint32_t seed = 0;
  const char* given = std::getenv("PERMITCTL_TEST_SEED");
  // An empty variable counts as unset.
  if (given != nullptr && *given != '\0') {
    char* end = nullptr;
    unsigned long v = std::strtoul(given, &end, 10);
    if (*end != '\0' || v > UINT32_MAX) {
      // Marks the test failed but does not stop it; the converted value is still used.
      ADD_FAILURE() << "PERMITCTL_TEST_SEED is not a number below 2^32: " << given;
    }
    seed = static_cast<std::uint32_t>(v);
  } else {
    seed = std::random_device{}();
  }
  std::cout << "[ seed     ] PERMITCTL_TEST_SEED=" << seed << " replays this run's draws\n";
  return seed;
}
