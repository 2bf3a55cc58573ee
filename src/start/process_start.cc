#include "start/process_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

bool open_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is taken, and the ones below are open by now.
    const int opened = open("/dev/null", O_RDWR);
    if (opened < 0) return false;
    if (opened != fd) {
      const int moved = dup2(opened, fd);
      close(opened);
      if (moved != fd) return false;
    }
  }
  return true;
}

// The network library opens a descriptor of its own (an eventfd) while it
// starts, before main, and would take the number of a closed standard
// stream. An executable's pre-initialisation functions run before the
// start-up of every library, shared or linked in: the dynamic loader, or
// the start-up code of a static executable, calls them first. Only
// executables have them, which is one reason this library is linked by the
// two programs alone; main checks again and reports a failure.
void open_standard_streams_first(int /*argc*/, char** /*argv*/, char** /*envp*/) {
  open_closed_standard_streams();
}
__attribute__((section(".preinit_array"), used)) void (*const open_standard_streams_entry)(
    int, char**, char**) = open_standard_streams_first;

}  // namespace

bool start_process() {
  if (!open_closed_standard_streams()) return false;
  signal(SIGPIPE, SIG_IGN);
  return true;
}
