#include "term/password_reader.h"

#include <cerrno>
#include <csignal>
#include <iterator>

#include <termios.h>
#include <unistd.h>

#include "util/sys_error.h"

namespace {

// The signals that end the process by default and so must not leave the
// terminal without echo: each one puts the terminal back and then does what
// it would have done without the read.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kSignals = std::size(kEndingSignals) + 1;  // and SIGTSTP

// What a signal handler needs to put the terminal back. A handler can reach
// nothing else, hence file-level state; it is set before the handlers are
// installed, and a handler changes nothing in it but the mark of its own
// signal once it has put the old action back.
struct Restore {
  int fd = -1;
  termios saved{};
  termios quiet{};
  int sig[kSignals] = {};
  struct sigaction old[kSignals] = {};
  bool installed[kSignals] = {};
};
Restore g_restore;
volatile sig_atomic_t g_interrupted = 0;

void put_back(int sig) {
  for (size_t i = 0; i < kSignals; ++i) {
    if (g_restore.sig[i] == sig && g_restore.installed[i]) {
      sigaction(sig, &g_restore.old[i], nullptr);
      g_restore.installed[i] = false;
    }
  }
}

void on_signal(int sig) {
  int saved_errno = errno;
  tcsetattr(g_restore.fd, TCSANOW, &g_restore.saved);
  // Hand the signal to whatever was there before us: for the default action
  // the process ends now, as it would have without the read.
  put_back(sig);
  g_interrupted = 1;
  raise(sig);  // delivered as soon as this handler returns
  errno = saved_errno;
}

// ^Z at the prompt: stop with the terminal as it was, and once continued
// turn echo off again, since the read is still waiting.
void on_stop(int sig) {
  int saved_errno = errno;
  tcsetattr(g_restore.fd, TCSANOW, &g_restore.saved);
  struct sigaction stop {
  }, mine{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(sig, &stop, &mine);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);                                 // the process stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &unblock, nullptr);  // as it was inside the handler
  sigaction(sig, &mine, nullptr);
  tcsetattr(g_restore.fd, TCSANOW, &g_restore.quiet);
  errno = saved_errno;
}

// Installs `handler` for `sig` unless the signal is ignored: an ignored
// signal stays ignored, and must not end the read either.
bool install(int sig, void (*handler)(int), struct sigaction* old) {
  if (sigaction(sig, nullptr, old) != 0 || old->sa_handler == SIG_IGN) return false;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a surviving process sees EINTR and stops
  return sigaction(sig, &sa, nullptr) == 0;
}

void install_all() {
  size_t i = 0;
  for (int sig : kEndingSignals) {
    g_restore.sig[i] = sig;
    g_restore.installed[i] = install(sig, on_signal, &g_restore.old[i]);
    ++i;
  }
  g_restore.sig[i] = SIGTSTP;
  g_restore.installed[i] = install(SIGTSTP, on_stop, &g_restore.old[i]);
}

void uninstall() {
  for (size_t i = 0; i < kSignals; ++i) put_back(g_restore.sig[i]);
}

// Reads the line; the terminal is already set up.
Result<std::string> read_line(int fd) {
  std::string pw;
  for (;;) {
    unsigned char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0) {
      if (errno == EINTR && !g_interrupted) continue;  // also back from a stop
      return make_error(errno_text(errno));
    }
    if (n == 0) {
      if (pw.empty()) return make_error("EOF");
      return pw;
    }
    switch (c) {
      case '\n': return pw;
      case '\r': break;
      case '\b':
        if (!pw.empty()) pw.pop_back();
        break;
      default: pw.push_back(static_cast<char>(c));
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
  g_restore.quiet = quiet;
  g_interrupted = 0;
  install_all();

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
