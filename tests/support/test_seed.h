#pragma once
// The seed of a test that draws random numbers: PERMITCTL_TEST_SEED when
// set (to replay a failure), otherwise a fresh one. Printed either way, so
// that a failing run says how to replay it.

#include <cstdint>

std::uint32_t test_seed();
