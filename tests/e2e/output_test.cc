// What the program prints is on the screen at once: the banner and progress
// lines show while a call to a silent service is still waiting (calls have
// no deadline), and are not lost when the operator interrupts it.

#include <signal.h>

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
  o.timeout = std::chrono::seconds(20);
  auto s = box.start(o);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->expect("ZEL Controller: " + silent.address() + "\n"));
  // The call is under way (the service was reached) and never ends by
  // itself: the operator interrupts it.
  for (int i = 0; i < 1000 && !silent.contacted(); ++i)
    s->collect_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(silent.contacted());
  s->send_signal(SIGINT);
  RunResult r = s->wait();
  EXPECT_FALSE(r.timed_out) << r.describe();
  EXPECT_EQ(r.signal, SIGINT) << r.describe();
  EXPECT_EQ(r.out, "ZEL Controller: " + silent.address() + "\n");
}

}  // namespace
}  // namespace e2e
