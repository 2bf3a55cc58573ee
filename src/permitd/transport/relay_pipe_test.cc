#include "permitd/transport/relay_pipe.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace permitd {
namespace {

// A non-blocking socket pair, closed at the end of the test.
struct Pair {
  int fd[2] = {-1, -1};
  Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fd), 0); }
  ~Pair() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;
};

std::string read_all(int fd) {
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
    out.append(buf, static_cast<size_t>(n));
  return out;
}

TEST(RelayPipe, PassesBytesOnAndReportsWhatEachReadAdded) {
  Pair in, out;
  std::vector<char> scratch(kRelayScratchBytes);
  RelayPipe pipe;
  ASSERT_EQ(::send(in.fd[0], "hello", 5, 0), 5);
  ASSERT_EQ(pipe.fill(in.fd[1], 1024, scratch), 5);
  EXPECT_EQ(pipe.last(5), "hello");
  EXPECT_EQ(pipe.fill(in.fd[1], 1024, scratch), 0);  // nothing more yet
  EXPECT_EQ(pipe.drain(out.fd[0]), 5);
  EXPECT_EQ(pipe.waiting(), 0u);
  EXPECT_EQ(read_all(out.fd[1]), "hello");
  ::close(in.fd[0]);
  in.fd[0] = -1;
  EXPECT_EQ(pipe.fill(in.fd[1], 1024, scratch), -1);  // the peer is gone
}

// When the far side takes only part of what waits, the next read's bytes
// are still exactly the ones it added, although the written part is dropped
// first.
TEST(RelayPipe, ReadAfterAPartialWriteReportsOnlyTheNewBytes) {
  Pair in, out;
  std::vector<char> scratch(kRelayScratchBytes);
  RelayPipe pipe;
  // More than any socket buffer takes at once.
  constexpr size_t kHeld = size_t{4} * 1024 * 1024;
  const std::string block(kRelayScratchBytes, 'a');
  while (pipe.waiting() < kHeld) {
    ASSERT_EQ(::send(in.fd[0], block.data(), block.size(), 0), static_cast<ssize_t>(block.size()));
    ASSERT_EQ(pipe.fill(in.fd[1], kHeld + 1024, scratch), static_cast<ssize_t>(block.size()));
  }
  const ssize_t sent = pipe.drain(out.fd[0]);
  ASSERT_GT(sent, 0);
  ASSERT_GT(pipe.waiting(), 0u) << "the socket took all " << sent << " bytes";
  ASSERT_EQ(::send(in.fd[0], "fresh", 5, 0), 5);
  ASSERT_EQ(pipe.fill(in.fd[1], kHeld + 1024, scratch), 5);
  EXPECT_EQ(pipe.last(5), "fresh");
  // What is waiting is still the rest of the blocks, then the new bytes.
  const size_t rest = pipe.waiting();
  EXPECT_EQ(rest, kHeld - static_cast<size_t>(sent) + 5);
  std::string received = read_all(out.fd[1]);
  while (pipe.waiting() > 0) {
    ASSERT_GE(pipe.drain(out.fd[0]), 0);
    received += read_all(out.fd[1]);
  }
  ASSERT_EQ(received.size(), kHeld + 5);
  EXPECT_EQ(received.substr(kHeld), "fresh");
  EXPECT_EQ(received.find_first_not_of('a'), kHeld);
}

// A pipe holds no more than its cap: a full one reads nothing more.
TEST(RelayPipe, FullPipeReadsNothing) {
  Pair in;
  std::vector<char> scratch(kRelayScratchBytes);
  RelayPipe pipe;
  ASSERT_EQ(::send(in.fd[0], "0123456789", 10, 0), 10);
  EXPECT_EQ(pipe.fill(in.fd[1], 4, scratch), 4);
  EXPECT_EQ(pipe.fill(in.fd[1], 4, scratch), 0);
  EXPECT_EQ(pipe.waiting(), 4u);
}

}  // namespace
}  // namespace permitd
