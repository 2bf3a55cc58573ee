#include "util/write_all.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// More than a pipe holds at once, so the writes come back short and the
// rest must follow.
TEST(WriteAll, WritesEverythingThroughShortWrites) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  std::string data(1 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<size_t>(n));
  });
  EXPECT_TRUE(write_all(p[1], data));
  ::close(p[1]);
  reader.join();
  ::close(p[0]);
  EXPECT_TRUE(got == data) << "read " << got.size() << " of " << data.size() << " bytes";
}

TEST(WriteAll, FailureGivesTheErrno) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  // Writing to the read end of a pipe fails at once.
  errno = 0;
  EXPECT_FALSE(write_all(p[0], "x"));
  EXPECT_EQ(errno, EBADF);
  ::close(p[0]);
  ::close(p[1]);
}

}  // namespace
