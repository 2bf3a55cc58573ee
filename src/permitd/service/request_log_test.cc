#include "permitd/service/request_log.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace permitd {
namespace {

const TimePoint kTime = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} +
                        std::chrono::hours{15} + std::chrono::minutes{32} +
                        std::chrono::milliseconds{20'123};

Clock fixed_clock() {
  return [] { return kTime; };
}

TEST(RequestLog, ValuesAreQuotedWhenTheyWouldSplitTheLine) {
  const struct {
    std::string given, written;
  } cases[] = {
      {"admin", "admin"},
      {"127.0.0.1:41234", "127.0.0.1:41234"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"a=b", "\"a=b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"line\nbreak\x7F", "\"line break \""},
      {"tab\there", "\"tab here\""},
  };
  for (const auto& c : cases) EXPECT_EQ(log_value(c.given), c.written) << c.given;
}

TEST(RequestLog, CallLinesCarryTheirFields) {
  CallRecord ok{"127.0.0.1:41234", "GetLicenseList", "admin", 0, "", 0.84};
  EXPECT_EQ(log_line(kTime, "call", call_fields(ok)),
            "time=2026-12-17T15:32:20.123Z event=call peer=127.0.0.1:41234 "
            "method=GetLicenseList user=admin status=OK ms=0.8");
  CallRecord failed{"[::1]:5", "UserLogin", "-", 16, "invalid username or password", 12.25};
  EXPECT_EQ(log_line(kTime, "call", call_fields(failed)),
            "time=2026-12-17T15:32:20.123Z event=call peer=[::1]:5 method=UserLogin user=- "
            "status=Unauthenticated ms=12.2 error=\"invalid username or password\"");
  EXPECT_EQ(code_line("a b@example.com", "123456"), "email=\"a b@example.com\" code=123456");
}

// A pipe already full of '#' bytes, with a reader that has not started
// reading: the log can write nothing until read_all() begins.
struct StalledPipe {
  int read_fd = -1, write_fd = -1;
  StalledPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    read_fd = fds[0];
    write_fd = fds[1];
    ::fcntl(write_fd, F_SETPIPE_SZ, 4096);
    const std::string fill(4096, '#');
    while (::write(write_fd, fill.data(), fill.size()) > 0) {
    }
    ::fcntl(write_fd, F_SETFL, 0);
  }
  ~StalledPipe() {
    if (read_fd >= 0) ::close(read_fd);
    close_writer();
  }
  void close_writer() {
    if (write_fd >= 0) ::close(write_fd);
    write_fd = -1;
  }
  // Reads until every writer has gone, for at most ten seconds, and
  // returns what came after the filling.
  std::string read_all() const {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{read_fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(read_fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got.substr(std::min(got.find_first_not_of('#'), got.size()));
  }
};

// With nobody reading, lines beyond the pipe and the buffer are dropped
// rather than waited for; once the reader drains the pipe, "dropped" lines
// count them, and every line is either written, in order, or counted.
TEST(RequestLog, AStalledReaderCostsLinesNotCalls) {
  StalledPipe pipe;
  ASSERT_GE(pipe.write_fd, 0);
  FdOutput out(pipe.write_fd);
  constexpr int kLines = 300;
  std::string got;
  {
    LineLog log(out, fixed_clock(), pipe.write_fd, 1024);
    for (int i = 0; i < kLines; ++i) log.event("call", {{"n", std::to_string(i)}});
    std::thread reader([&] { got = pipe.read_all(); });
    log.wait_written();
    pipe.close_writer();
    reader.join();
  }
  int written = 0, dropped = 0, last = -1;
  std::istringstream lines(got);
  const std::regex call("time=2026-12-17T15:32:20.123Z event=call n=([0-9]+)");
  const std::regex drop("time=2026-12-17T15:32:20.123Z event=dropped count=([1-9][0-9]*)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, call)) {
      EXPECT_GT(std::stoi(m[1].str()), last) << got;
      last = std::stoi(m[1].str());
      ++written;
    } else if (std::regex_match(line, m, drop)) {
      dropped += std::stoi(m[1].str());
    } else {
      ADD_FAILURE() << "unexpected line: " << line;
    }
  }
  EXPECT_GT(dropped, 0) << got;
  EXPECT_EQ(written + dropped, kLines) << got;
  EXPECT_EQ(got.rfind("time=2026-12-17T15:32:20.123Z event=call n=0\n", 0), 0u) << got;
}

// Codes reach the code file while the log is stalled; reopening the file
// after it was moved away (log rotation) sends later codes to a new one.
TEST(RequestLog, CodesGoToTheCodeFileWhateverTheLogDoes) {
  TempDir tmp("permitd-codes");
  ASSERT_FALSE(tmp.path().empty());
  const std::string path = tmp.path() + "/codes";
  auto content = [](const std::string& p) {
    std::ostringstream s;
    s << std::ifstream(p).rdbuf();
    return s.str();
  };
  StalledPipe pipe;
  FdOutput out(pipe.write_fd);
  LineLog log(out, fixed_clock(), pipe.write_fd, 1024);
  ASSERT_TRUE(log.open_code_file(path).ok());
  for (int i = 0; i < 100; ++i) log.event("call", {{"n", std::to_string(i)}});
  log.code_line(code_line("a@example.com", "111111"));
  const std::string first =
      "time=2026-12-17T15:32:20.123Z event=code email=a@example.com code=111111\n";
  EXPECT_EQ(content(path), first);

  ASSERT_EQ(std::rename(path.c_str(), (path + ".1").c_str()), 0);
  ASSERT_TRUE(log.open_code_file(path).ok());
  log.code_line(code_line("b@example.com", "222222"));
  EXPECT_EQ(content(path + ".1"), first);
  EXPECT_EQ(content(path),
            "time=2026-12-17T15:32:20.123Z event=code email=b@example.com code=222222\n");

  const auto missing = log.open_code_file(tmp.path() + "/no/such/dir");
  EXPECT_FALSE(missing.ok());
}

}  // namespace
}  // namespace permitd
