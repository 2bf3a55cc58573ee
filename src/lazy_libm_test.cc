// Each forwarder of lazy_libm.cc reaches the maths library's function of
// its own name. Built with -fno-builtin and fed through volatiles, so that
// the compiler neither folds nor inlines the calls.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

namespace {

TEST(LazyLibm, EachForwarderReachesItsOwnFunction) {
  volatile double two = 2.0, eight = 8.0, minus = -2.5, x = 6.75;
  volatile float twof = 2.0f;
  volatile long double twol = 2.0L;
  int e = 0;
  double whole = 0;

  EXPECT_EQ(pow(two, 10.0), 1024.0);
  EXPECT_EQ(log2(eight), 3.0);
  EXPECT_EQ(sqrt(x * x), 6.75);
  EXPECT_EQ(floor(minus), -3.0);
  EXPECT_TRUE(std::isnan(nan("")));
  EXPECT_TRUE(std::isnan(nanf("")));
  EXPECT_EQ(frexp(eight, &e), 0.5);
  EXPECT_EQ(e, 4);
  EXPECT_EQ(frexpl(twol, &e), 0.5L);
  EXPECT_EQ(e, 2);
  EXPECT_EQ(ldexp(two, 3), 16.0);
  EXPECT_EQ(ldexpf(twof, 2), 8.0f);
  EXPECT_EQ(ldexpl(twol, 4), 32.0L);
  EXPECT_EQ(modf(x, &whole), 0.75);
  EXPECT_EQ(whole, 6.0);

  const int mode = fegetround();
  ASSERT_EQ(fesetround(FE_UPWARD), 0);
  EXPECT_EQ(fegetround(), FE_UPWARD);
  ASSERT_EQ(fesetround(mode), 0);
  EXPECT_EQ(fegetround(), mode);
}

}  // namespace
