#include "util/process_start.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

bool open_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is taken, and the ones below are open by now.
    int opened = open("/dev/null", O_RDWR);
    if (opened < 0) return false;
    if (opened != fd) {
      int moved = dup2(opened, fd);
      close(opened);
      if (moved != fd) return false;
    }
  }
  return true;
}

void ignore_broken_pipe() { signal(SIGPIPE, SIG_IGN); }

namespace {

// The network libraries linked into the program open descriptors of their
// own while the process starts, before main; this runs ahead of their
// constructors, so that those never take a standard stream's number. main
// checks again and reports a failure.
__attribute__((constructor(101))) void open_standard_streams_before_constructors() {
  open_closed_standard_streams();
}

}  // namespace
