#include "term/password_reader.h"

#include <cerrno>
#include <csignal>
#include <iterator>

#include <termios.h>
#include <unistd.h>

#include "term/word_reader.h"
#include "util/sys_error.h"
#include "util/utf8.h"

namespace {

// The signals whose default action ends the process, and so must not leave
// the terminal without echo: each one puts the terminal back and then does
// what it would have done without the read. SIGKILL cannot be caught; the
// real-time signals are added when the handlers are installed.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                  SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                  SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                  SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
constexpr size_t kMaxSignals = 80;  // the above, the real-time ones and SIGTSTP

// What a signal handler needs to put the terminal back. A handler can reach
// nothing else, hence file-level state; it is set before the handlers are
// installed, and a handler changes nothing in it but the mark of its own
// signal once it has put the old action back.
struct Restore {
  int fd = -1;
  termios saved{};
  termios quiet{};
  size_t count = 0;
  int sig[kMaxSignals] = {};
  struct sigaction old[kMaxSignals] = {};
  bool installed[kMaxSignals] = {};
};
Restore g_restore;
volatile sig_atomic_t g_interrupted = 0;

void put_back(int sig) {
  for (size_t i = 0; i < g_restore.count; ++i) {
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

void install_one(int sig, void (*handler)(int)) {
  if (g_restore.count == kMaxSignals) return;
  const size_t i = g_restore.count++;
  g_restore.sig[i] = sig;
  g_restore.installed[i] = install(sig, handler, &g_restore.old[i]);
}

void install_all() {
  g_restore.count = 0;
  for (int sig : kEndingSignals) install_one(sig, on_signal);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_one(sig, on_signal);
  install_one(SIGTSTP, on_stop);
}

void uninstall() {
  for (size_t i = 0; i < g_restore.count; ++i) put_back(g_restore.sig[i]);
}

// Takes one byte of the password; true at the line end.
bool take(unsigned char c, std::string* pw) {
  switch (c) {
    case '\n': return true;
    case '\r': break;
    case '\b':
      if (!pw->empty()) pw->pop_back();
      break;
    default: pw->push_back(static_cast<char>(c));
  }
  return false;
}

// Reads the line; the terminal is already set up.
Result<std::string> read_line(int fd, std::string_view read_ahead) {
  std::string pw;
  for (char c : read_ahead) {
    if (take(static_cast<unsigned char>(c), &pw)) return pw;
  }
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
    if (take(c, &pw)) return pw;
  }
}

}  // namespace

Result<std::string> read_password(int fd, std::string_view read_ahead) {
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

  Result<std::string> r = read_line(fd, read_ahead);

  tcsetattr(fd, TCSANOW, &saved);
  uninstall();
  // The password is sent as a protobuf string, which no service can parse
  // unless it is UTF-8.
  if (r.ok() && !utf8::is_valid(r.value())) return make_error(kInvalidUtf8);
  return r;
}
