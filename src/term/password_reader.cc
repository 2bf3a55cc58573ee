#include "term/password_reader.h"

#include <cerrno>
#include <csignal>

#include <termios.h>
#include <unistd.h>

#include "util/sys_error.h"

namespace {

// What a signal handler needs to put the terminal back. A handler can reach
// nothing else, hence file-level state; it is set before the handlers are
// installed and only read by them.
struct Restore {
  int fd = -1;
  termios saved{};
  struct sigaction old_int {};
  struct sigaction old_term {};
  bool have_int = false;
  bool have_term = false;
};
Restore g_restore;
volatile sig_atomic_t g_interrupted = 0;

void on_signal(int sig) {
  int saved_errno = errno;
  tcsetattr(g_restore.fd, TCSANOW, &g_restore.saved);
  // Hand the signal to whatever was there before us: for the default action
  // the process ends now, as it would have without the read.
  if (sig == SIGINT) sigaction(SIGINT, &g_restore.old_int, nullptr);
  if (sig == SIGTERM) sigaction(SIGTERM, &g_restore.old_term, nullptr);
  g_interrupted = 1;
  raise(sig);  // delivered as soon as this handler returns
  errno = saved_errno;
}

// Installs the handler for `sig` unless the signal is ignored: an ignored
// signal stays ignored, and must not end the read either.
bool install(int sig, struct sigaction* old) {
  if (sigaction(sig, nullptr, old) != 0 || old->sa_handler == SIG_IGN) return false;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a surviving process sees EINTR and stops
  return sigaction(sig, &sa, nullptr) == 0;
}

void uninstall() {
  if (g_restore.have_int) sigaction(SIGINT, &g_restore.old_int, nullptr);
  if (g_restore.have_term) sigaction(SIGTERM, &g_restore.old_term, nullptr);
  g_restore.have_int = g_restore.have_term = false;
}

// Reads the line; the terminal is already set up.
Result<std::string> read_line(int fd) {
  std::string pw;
  for (;;) {
    unsigned char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0) {
      if (errno == EINTR && !g_interrupted) continue;
      return make_error(errno_text(errno));
    }
    if (n == 0) {
      if (pw.empty()) return make_error("EOF");
      return pw;
    }
    switch (c) {
      case '\n':
        return pw;
      case '\r':
        break;
      case '\b':
        if (!pw.empty()) pw.pop_back();
        break;
      default:
        pw.push_back(static_cast<char>(c));
    }
  }
}

}  // namespace

Result<std::string> read_password(int fd) {
  termios saved;
  if (tcgetattr(fd, &saved) != 0) return make_error(errno_text(errno));

  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ICANON | ISIG;
  quiet.c_iflag |= ICRNL;

  g_restore.fd = fd;
  g_restore.saved = saved;
  g_interrupted = 0;
  g_restore.have_int = install(SIGINT, &g_restore.old_int);
  g_restore.have_term = install(SIGTERM, &g_restore.old_term);

  // TCSANOW rather than TCSAFLUSH: input typed ahead of the prompt (or sent
  // along with the user name on the same stream) is kept, not thrown away.
  if (tcsetattr(fd, TCSANOW, &quiet) != 0) {
    int err = errno;
    uninstall();
    return make_error(errno_text(err));
  }

  Result<std::string> r = read_line(fd);

  tcsetattr(fd, TCSANOW, &saved);
  uninstall();
  return r;
}
