// What the program prints is on the screen at once: the banner and progress
// lines show while a call to a silent service is still waiting (calls have
// no deadline), and are not lost when the operator interrupts it.

#include <gtest/gtest.h>

#include "listen_probe.h"
#include "support/process_runner.h"

namespace e2e {
namespace {

TEST(Output, BannerShowsWhileACallWaitsAndSurvivesAnInterrupt) {
  if (std::string why = sandbox_unavailable(); !why.empty()) GTEST_SKIP() << why;
  ListenProbe silent;  // accepts connections in the kernel, never answers
  ASSERT_TRUE(silent.ok());
  Sandbox box;
  box.write_file("config/license.conf", "api:\n  grpc_m: " + silent.address() + "\n");
  RunOptions o;
  o.args = {"license", "list"};
  o.timeout = std::chrono::seconds(3);
  auto s = box.start(o);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->expect("ZEL Controller: " + silent.address() + "\n", std::chrono::seconds(2)));
  RunResult r = s->wait();  // killed at the timeout: the call never ends
  EXPECT_TRUE(r.timed_out) << r.describe();
  EXPECT_EQ(r.out, "ZEL Controller: " + silent.address() + "\n");
}

}  // namespace
}  // namespace e2e
