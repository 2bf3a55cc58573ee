#include "term/password_reader.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A pseudo-terminal: the test types on `master`, the reader reads `slave`.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) std::abort();
  }
  ~Pty() {
    close(slave_);
    close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int slave() const { return slave_; }

  void type(std::string_view s) {
    ASSERT_EQ(write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  termios settings() {
    termios t{};
    EXPECT_EQ(tcgetattr(slave_, &t), 0);
    return t;
  }
  // Waits until a reader has turned echo off, as it does once it is ready.
  bool wait_for_echo_off() {
    for (int i = 0; i < 500; ++i) {
      if (!(settings().c_lflag & ECHO)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Whatever the terminal has echoed back so far.
  std::string echoed() {
    int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(master_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    fcntl(master_, F_SETFL, flags);
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// Runs read_password on the pty's terminal in a thread, so that a reader
// that hangs fails the test instead of stopping it.
class Reader {
 public:
  explicit Reader(Pty& pty)
      : pty_(pty), thread_([this] {
          result_ = read_password(pty_.slave());
          done_ = true;
        }) {}
  ~Reader() { finish(); }

  // Waits for the read to end; false when it had to be nudged with newlines
  // after a few seconds.
  bool finish() {
    if (!thread_.joinable()) return in_time_;
    for (int i = 0; i < 500 && !done_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    in_time_ = done_;
    while (!done_) {
      pty_.type("\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    thread_.join();
    return in_time_;
  }
  const Result<std::string>& result() const { return result_; }

 private:
  Pty& pty_;
  Result<std::string> result_ = make_error("not run");
  std::atomic<bool> done_{false};
  bool in_time_ = false;
  std::thread thread_;
};

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

TEST(ReadPassword, ReadsTypedLine) {
  struct Case {
    std::string_view typed;
    bool ok;
    std::string_view want;  // the password, or the error
  };
  const Case cases[] = {
      {"secret\n", true, "secret"},
      {"  two words  \n", true, "  two words  "},
      {"\n", true, ""},
      {"\r", true, ""},  // the terminal maps CR to newline
      {"ab\bc\n", true, "ac"},
      {"\b\bx\n", true, "x"},      // backspace on nothing is ignored
      {"a\x16\rb\n", true, "ab"},  // a literal CR (quoted) is dropped
      {"\xc3\xa9t\xc3\xa9\n", true, "\xc3\xa9t\xc3\xa9"},
      {"pw\x04\x04", true, "pw"},  // end of input after some bytes
      {"\x04", false, "EOF"},
      {"a\b\x04\x04", false, "EOF"},  // all bytes erased again
  };
  for (const auto& c : cases) {
    Pty pty;
    const termios before = pty.settings();
    pty.type(c.typed);
    Reader reader(pty);
    ASSERT_TRUE(reader.finish()) << c.typed;
    const Result<std::string>& r = reader.result();
    ASSERT_EQ(r.ok(), c.ok) << c.typed;
    EXPECT_EQ(c.ok ? r.value() : r.message(), c.want) << c.typed;
    EXPECT_TRUE(same_settings(pty.settings(), before)) << c.typed;
  }
}

TEST(ReadPassword, ReadsOnlyItsLine) {
  Pty pty;
  pty.type("first\nsecond\n");
  for (std::string_view want : {"first", "second"}) {
    Reader reader(pty);
    ASSERT_TRUE(reader.finish());
    ASSERT_TRUE(reader.result().ok());
    EXPECT_EQ(reader.result().value(), want);
  }
}

// The settings during the read: no echo, whole lines, signals, CR as newline;
// afterwards exactly the ones from before.
TEST(ReadPassword, EchoOffDuringReadOnly) {
  Pty pty;
  termios t = pty.settings();
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG);
  t.c_lflag |= ECHO;
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &t), 0);
  const termios before = pty.settings();

  Reader reader(pty);
  bool ready = pty.wait_for_echo_off();
  const termios during = pty.settings();
  pty.type("hidden\r");
  ASSERT_TRUE(reader.finish());
  ASSERT_TRUE(ready);
  const Result<std::string>& r = reader.result();

  EXPECT_TRUE(during.c_lflag & ICANON);
  EXPECT_TRUE(during.c_lflag & ISIG);
  EXPECT_TRUE(during.c_iflag & ICRNL);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r.value(), "hidden");
  EXPECT_EQ(pty.echoed().find("hidden"), std::string::npos);
  EXPECT_TRUE(same_settings(pty.settings(), before));
}

void custom_handler(int) {}

TEST(ReadPassword, PutsBackSignalHandlers) {
  Pty pty;
  struct sigaction mine {
  }, old_int{}, old_term{}, now{};
  mine.sa_handler = custom_handler;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &mine, &old_int), 0);
  ASSERT_EQ(sigaction(SIGTERM, &mine, &old_term), 0);
  pty.type("pw\n");
  {
    Reader reader(pty);
    EXPECT_TRUE(reader.finish());
  }
  sigaction(SIGINT, &old_int, &now);
  EXPECT_EQ(now.sa_handler, custom_handler);
  sigaction(SIGTERM, &old_term, &now);
  EXPECT_EQ(now.sa_handler, custom_handler);
}

// A signal during the read must not leave the terminal without echo, and
// must still do what it would have done.
TEST(ReadPassword, SignalDuringReadRestoresTerminal) {
  struct Case {
    int sig;
    bool ignored;  // the process ignores the signal before the read
  };
  const Case cases[] = {{SIGINT, false},  {SIGTERM, false},   {SIGHUP, false},
                        {SIGQUIT, false}, {SIGUSR1, false},   {SIGUSR2, false},
                        {SIGALRM, false}, {SIGVTALRM, false}, {SIGPROF, false},
                        {SIGXCPU, false}, {SIGXFSZ, false},   {SIGPWR, false},
                        {SIGIO, false},   {SIGSYS, false},    {SIGRTMIN + 1, false},
                        {SIGINT, true},   {SIGHUP, true},     {SIGUSR1, true}};
  for (const auto& c : cases) {
    Pty pty;
    const termios before = pty.settings();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would dump one
      if (c.ignored) signal(c.sig, SIG_IGN);
      Result<std::string> r = read_password(pty.slave());
      _exit(r.ok() && r.value() == "pw" ? 0 : 1);
    }
    if (!pty.wait_for_echo_off()) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      FAIL() << "the reader never turned echo off";
    }
    ASSERT_EQ(kill(pid, c.sig), 0);
    if (c.ignored) {
      // Let the signal arrive before the input does, or a reader that wrongly
      // reacts to it could read the line first and pass by luck.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      pty.type("pw\n");
    }
    int status = 0;
    pid_t waited = 0;
    for (int i = 0; i < 500 && waited == 0; ++i) {
      waited = waitpid(pid, &status, WNOHANG);
      if (waited == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (waited == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      FAIL() << "the reader did not end after signal " << c.sig;
    }
    ASSERT_EQ(waited, pid);
    if (c.ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.sig;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status)) << c.sig;
      EXPECT_EQ(WTERMSIG(status), c.sig);
    }
    EXPECT_TRUE(same_settings(pty.settings(), before)) << c.sig;
  }
}

// ^Z at the prompt: the process stops with echo back on, and once continued
// reads the password with echo off again.
TEST(ReadPassword, StopAndContinueDuringRead) {
  Pty pty;
  const termios before = pty.settings();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A group of its own: a stop signal sent to an orphaned process group is
    // discarded, and the test's own group may be one.
    setpgid(0, 0);
    signal(SIGTSTP, SIG_DFL);
    Result<std::string> r = read_password(pty.slave());
    _exit(r.ok() && r.value() == "pw" ? 0 : 1);
  }
  auto fail = [&](const char* what) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return what;
  };
  if (!pty.wait_for_echo_off()) FAIL() << fail("the reader never turned echo off");
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  int status = 0;
  pid_t waited = 0;
  for (int i = 0; i < 500 && waited == 0; ++i) {
    waited = waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (waited == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waited != pid || !WIFSTOPPED(status)) FAIL() << fail("the reader did not stop");
  EXPECT_TRUE(same_settings(pty.settings(), before)) << "stopped with echo off";
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  if (!pty.wait_for_echo_off()) FAIL() << fail("echo stayed on after SIGCONT");
  pty.type("pw\n");
  waited = 0;
  for (int i = 0; i < 500 && waited == 0; ++i) {
    waited = waitpid(pid, &status, WNOHANG);
    if (waited == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waited == 0) FAIL() << fail("the reader did not end after SIGCONT");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(pty.echoed(), "");  // the password was not echoed
  EXPECT_TRUE(same_settings(pty.settings(), before));
}

TEST(ReadPassword, NotATerminal) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "pw\n", 3), 3);
  Result<std::string> r = read_password(p[0]);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "inappropriate ioctl for device");
  char buf[4];
  EXPECT_EQ(read(p[0], buf, sizeof buf), 3);  // nothing was read from the pipe
  close(p[0]);
  close(p[1]);
}

}  // namespace
