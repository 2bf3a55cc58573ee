#include "util/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/sys_error.h"

namespace {

Error failure(std::string_view op, const std::string& path, int e, int* errnum) {
  if (errnum != nullptr) *errnum = e;
  return Error{path_error(op, path, e)};
}

Error refusal(const std::string& path, std::string_view why, int* errnum) {
  if (errnum != nullptr) *errnum = 0;
  return Error{"read " + path + ": " + std::string(why)};
}

// Appends what `fd` holds to `data`, up to `limit` bytes and one more, so
// that the caller sees a file that goes on past the limit.
bool read_to_end(int fd, std::string* data, std::size_t limit, int* err) {
  char buf[65536];
  while (data->size() <= limit) {
    const std::size_t want = std::min(sizeof buf, limit + 1 - data->size());
    ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = errno;
      return false;
    }
    if (n == 0) break;
    data->append(buf, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

Result<std::string> read_whole_file(const std::string& path, int* errnum) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failure("open", path, errno, errnum);
  std::string data;
  int err = 0;
  const bool ok = read_to_end(fd, &data, data.max_size() - 1, &err);
  ::close(fd);
  if (!ok) return failure("read", path, err, errnum);
  return data;
}

Result<std::string> read_small_file(const std::string& path, int* errnum, std::size_t limit) {
  // Looked at before it is opened: opening a FIFO waits for a writer, and
  // opening a device may do something by itself.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return failure("open", path, errno, errnum);
  if (S_ISDIR(st.st_mode)) return failure("read", path, EISDIR, errnum);
  if (!S_ISREG(st.st_mode)) return refusal(path, "not a regular file", errnum);

  // What was looked at may have been replaced since: the descriptor is
  // checked again, and the open itself does not wait.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failure("open", path, errno, errnum);
  std::string data;
  int err = 0;
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    ok = false;
    err = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return refusal(path, "not a regular file", errnum);
  } else if (static_cast<std::size_t>(st.st_size) <= limit) {
    ok = read_to_end(fd, &data, limit, &err);
  }
  ::close(fd);
  if (!ok) return failure("read", path, err, errnum);
  if (data.size() > limit || static_cast<std::size_t>(st.st_size) > limit) {
    return refusal(path, "file too large", errnum);
  }
  return data;
}
