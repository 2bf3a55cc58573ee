/*
 * Exercises the whole-file reader on regular files, a proc file, a FIFO and failing paths,
 * comparing content, message and errno.
 */
#include "util/read_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace {

TEST(ReadWholeFile, WholeContentWhateverTheSize) {
  TempDir dir;
  // Around the small buffer used past a file's reported length, and larger.
  for (size_t size : {0, 1, 36, 511, 512, 513, 4096, 70000}) {
    std::string content(size, '\0');
    // 70000 bytes exceed the reader's 65536-byte buffer, so that size takes more than one read to
    // assemble.
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 26);
    Result<std::string> got = read_whole_file(dir.write("f", content));
    ASSERT_TRUE(got.ok()) << size;
    EXPECT_EQ(*got, content) << size;
  }
}

TEST(ReadWholeFile, FilesWithoutALengthAreReadToTheEnd) {
  // /proc files report a length of 0.
  Result<std::string> self = read_whole_file("/proc/self/status");
  ASSERT_TRUE(self.ok());
  EXPECT_NE(self->find("Name:"), std::string::npos);

  // A pipe, fed more than the small buffer holds.
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string content(5000, 'x');
  // Opening a FIFO blocks until the other end is opened too, so the writer needs its own thread.
  // Destroying the temporary stream closes it, which gives the reader its end of file.
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << content; });
  Result<std::string> piped = read_whole_file(fifo);
  // Joined before the assertion, since leaving the test with a joinable thread would terminate the
  // process.
  writer.join();
  ASSERT_TRUE(piped.ok());
  EXPECT_EQ(*piped, content);
}

TEST(ReadWholeFile, FailuresNameTheStepAndGiveTheErrno) {
  TempDir dir;
  int err = 0;
  Result<std::string> missing = read_whole_file(dir / "none", &err);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "open " + dir / "none" + ": no such file or directory");
  EXPECT_EQ(err, ENOENT);

  // A directory opens read-only without error and fails at the read, so the message starts with
  // "read".
  Result<std::string> directory = read_whole_file(dir.path(), &err);
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.message(), "read " + dir.path() + ": is a directory");
  EXPECT_EQ(err, EISDIR);
}

}  // namespace
