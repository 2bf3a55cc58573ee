#include "util/io.h"

#include <cerrno>
#include "util/sys_error.h"
#include "util/write_all.h"
#include <unistd.h>

int FdInput::read_byte(std::string* err) {
  unsigned char c;
  for (;;) {
    ssize_t n = ::read(fd_, &c, 1);
    if (n == 1) return c;
    if (n == 0) {
      *err = "EOF";
      return -1;
    }
    if (errno == EINTR) continue;
    *err = path_error("read", "/dev/stdin", errno);
    return -1;
  }
}

void FdOutput::write(std::string_view bytes) {
  // Write errors on the standard streams are ignored.
  (void)write_all(fd_, bytes);
}

int StringInput::read_byte(std::string* err) {
  if (pos_ >= data_.size()) {
    *err = "EOF";
    return -1;
  }
  return static_cast<unsigned char>(data_[pos_++]);
}
