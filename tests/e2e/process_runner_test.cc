// The runner itself, driven with small shell programs so that it can be
// trusted before permitctl is involved.

#include "support/process_runner.h"

#include "listen_probe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace e2e {
namespace {

// Runs short shell scripts in a Sandbox and compares the RunResult with what each script must have
// left behind: streams, exit code or signal, terminal echo, token cache. A test has its own
// fixture and so its own box; runs within one test share that box and its files. sh() blocks until
// the program has ended, while the prompt tests hold a live Session from box.start(), exchange
// text with it and then call wait() for the result.
class ProcessRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and the test body does not run after a skip or a failed
    // ASSERT here.
    if (std::string why = sandbox_unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(box.error(), "");
  }

  // The options come by value: program and args are overwritten, the caller's timeout, env or cwd
  // are kept, and the caller's own copy stays unchanged.
  RunResult sh(const std::string& script, RunOptions o = {}) {
    o.program = "/bin/sh";
    o.args = {"-c", script};
    return box.run(o);
  }

  Sandbox box;
};

TEST_F(ProcessRunnerTest, SeparatesStreamsAndReportsHowTheProgramEnded) {
  struct Case {
    std::string script;
    int exit_code;
    int signal;
    std::string out, err;
  };
  // A normal exit leaves signal at 0, and death by a signal gives exit_code -1. In the last row
  // the shell kills itself, yet the line it wrote before that must still arrive.
  const Case cases[] = {
      {"printf out; printf err >&2; exit 3", 3, 0, "out", "err"},
      {"echo a; echo b >&2; echo c", 0, 0, "a\nc\n", "b\n"},
      {"echo gone; kill -9 $$", -1, 9, "gone\n", ""},
  };
  for (const Case& c : cases) {
    RunResult r = sh(c.script);
    SCOPED_TRACE(c.script);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(ProcessRunnerTest, KillsAProgramThatOutlivesItsTimeout) {
  RunOptions o;
  o.timeout = std::chrono::seconds(1);
  // The echo comes before the sleep, so the result must keep output written before the kill.
  RunResult r = sh("echo started; sleep 30", o);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.signal, 9);
  EXPECT_EQ(r.out, "started\n");
}

TEST_F(ProcessRunnerTest, LargeOutputAndInputDoNotDeadlock) {
  // A Linux pipe holds 65536 bytes by default, so cat blocks at this size unless the runner reads
  // output while it is still feeding input.
  std::string big(300000, 'x');
  RunOptions o;
  o.stdin_bytes = big;
  RunResult r = sh("cat; cat /dev/null >&2", o);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, big);
}

TEST_F(ProcessRunnerTest, StandardInputIsAPipeOrATerminal) {
  RunOptions piped;
  piped.stdin_bytes = "one two\n";
  RunResult r = sh("if test -t 0; then echo tty; else echo pipe; fi; cat", piped);
  EXPECT_EQ(r.out, "pipe\none two\n");

  // Without stdin_bytes the input is still a pipe, and cat ends because it meets end of file.
  RunResult empty = sh("if test -t 0; then echo tty; else echo pipe; fi; cat");
  EXPECT_EQ(empty.out, "pipe\n");

  RunOptions term;
  term.terminal = true;
  RunResult t = sh("if test -t 0; then echo tty; else echo pipe; fi", term);
  EXPECT_EQ(t.out, "tty\n");
}

TEST_F(ProcessRunnerTest, TheProgramSeesSeededFilesInItsOwnNamespace) {
  box.write_file("/etc/zel/controller/config/license.conf", "etc\n");
  box.write_file("config/license.conf", "work\n");
  box.write_file("/var/run/zelc.token", "cached", 0600);
  RunResult r =
      sh("cat /etc/zel/controller/config/license.conf ./config/license.conf /var/run/zelc.token");
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out, "etc\nwork\ncached");
  ASSERT_TRUE(r.token_cache.has_value());
  EXPECT_EQ(r.token_cache->mode, 0600u);
}

TEST_F(ProcessRunnerTest, WritesLandInTheSandboxNotOnTheHost) {
  struct stat before {};
  // /var/run is usually a link to /run on Linux, so the host's own cache is looked up there,
  // before and after the run.
  bool host_had_cache = ::stat("/run/zelc.token", &before) == 0;

  RunResult r = sh("umask 077; printf new > /var/run/zelc.token; echo x > /etc/zel/probe");
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  ASSERT_TRUE(r.token_cache.has_value());
  EXPECT_EQ(r.token_cache->content, "new");
  EXPECT_EQ(r.token_cache->mode, 0600u);
  ASSERT_TRUE(box.read_file("/etc/zel/probe").has_value());
  EXPECT_EQ(box.read_file("/etc/zel/probe")->content, "x\n");

  EXPECT_NE(::access("/etc/zel/probe", F_OK), 0);
  struct stat after {};
  bool host_has_cache = ::stat("/run/zelc.token", &after) == 0;
  EXPECT_EQ(host_has_cache, host_had_cache);
  if (host_had_cache && host_has_cache) {
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  }
}

TEST_F(ProcessRunnerTest, RunsInOneSandboxShareTheTokenCache) {
  ASSERT_EQ(sh("printf first > /var/run/zelc.token").exit_code, 0);
  // The result describes the cache as the run left it: read first, then removed, hence no value.
  RunResult second = sh("cat /var/run/zelc.token; rm /var/run/zelc.token");
  EXPECT_EQ(second.out, "first");
  EXPECT_FALSE(second.token_cache.has_value());
}

TEST_F(ProcessRunnerTest, TheEnvironmentHoldsOnlyWhatTheTestGives) {
  RunOptions o;
  o.env = {{"TZ", "Asia/Tokyo"}};
  // The grep drops variables the shell sets itself and sanitizer options. PATH remains although
  // the test never gave it, so it is the runner's default.
  RunResult r =
      sh("env | grep -v -e '^[A-Z]*SAN_OPTIONS=' -e '^PWD=' -e '^SHLVL=' -e '^_=' | sort", o);
  EXPECT_EQ(r.out, "PATH=/usr/local/bin:/usr/bin:/bin\nTZ=Asia/Tokyo\n");
}

TEST_F(ProcessRunnerTest, WorkingDirectoryAndUser) {
  box.make_dir("elsewhere");
  RunOptions o;
  o.cwd = "elsewhere";
  o.as_nobody = true;
  RunResult r =
      sh("basename \"$PWD\"; id -u; touch /var/run/zelc.token 2>/dev/null || echo denied", o);
  EXPECT_EQ(r.out, "elsewhere\n65534\ndenied\n");
}

TEST_F(ProcessRunnerTest, ExpectAndSendDriveAPrompt) {
  RunOptions o;
  o.terminal = true;
  auto s = box.start([&] {
    o.program = "/bin/sh";
    o.args = {"-c",
              "printf 'name: '; read n; stty -echo; printf 'secret: '; read p; stty echo;"
              " echo; echo \"$n/$p\"; printf 'again: '; read x; echo \"got [$x]\""};
    return o;
  }());
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->expect("name: "));
  s->send("ann\n");
  ASSERT_TRUE(s->expect("secret: "));
  // The script turns echo off before it prints this prompt, so waiting for the prompt keeps the
  // terminal from echoing the password.
  s->send("s3cr3t\n");
  ASSERT_TRUE(s->expect("ann/s3cr3t\n"));
  ASSERT_TRUE(s->expect("again: "));
  // End of input lets the last read return with x empty, which prints "got []".
  s->close_input();
  RunResult r = s->wait();
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out, "name: secret: \nann/s3cr3t\nagain: got []\n");
  // The terminal echoed the name, not the password typed with echo off.
  EXPECT_NE(r.terminal.find("ann"), std::string::npos);
  EXPECT_EQ(r.terminal.find("s3cr3t"), std::string::npos) << r.terminal;
}

TEST_F(ProcessRunnerTest, ExpectFailsWhenTheTextNeverComes) {
  RunOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "echo bye"};
  auto s = box.start(o);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->expect("hello", std::chrono::milliseconds(500)));
  // The failed expect above consumed nothing, so "bye" can still be found.
  EXPECT_TRUE(s->expect("bye"));
  EXPECT_FALSE(s->expect("bye", std::chrono::milliseconds(200)));  // already consumed
  EXPECT_EQ(s->wait().exit_code, 0);
}

// The probe that startup tests rely on to show that no service was contacted
// must notice a connection when there is one.
TEST_F(ProcessRunnerTest, ListenProbeNoticesAConnection) {
  ListenProbe probe;
  ASSERT_TRUE(probe.ok());
  EXPECT_EQ(sh("true").exit_code, 0);
  EXPECT_FALSE(probe.contacted());
  RunOptions o;
  // /dev/tcp is a feature of bash, not of every /bin/sh. The run of "true" before it shows that
  // the probe stays quiet without a connection.
  o.program = "/bin/bash";
  o.args = {"-c", "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(probe.port())};
  RunResult r = box.run(o);
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_TRUE(probe.contacted());
}

TEST_F(ProcessRunnerTest, AMissingProgramIsAFailedTestNotAHang) {
  RunOptions o;
  o.program = "/nonexistent/permitctl";
  RunResult r;
  // The runner reports a gtest failure of its own here; the macro catches it and requires this
  // text in it.
  EXPECT_NONFATAL_FAILURE(r = box.run(o), "no executable program");
  EXPECT_FALSE(r.setup_error.empty());
}

}  // namespace
}  // namespace e2e
