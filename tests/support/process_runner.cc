#include "process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kTokenCache = "/var/run/zelc.token";

// Steps of the child before exec, so that a failure names what went wrong.
enum ChildStep : int {
  kStepSetsid,
  kStepTerminal,
  kStepUnshare,
  kStepPrivate,
  kStepMountRun,
  kStepMountEtc,
  kStepChdir,
  kStepDup,
  kStepDropPrivileges,
  kStepExec,
};

const char* step_name(int step) {
  switch (step) {
    case kStepSetsid: return "setsid";
    case kStepTerminal: return "open the terminal";
    case kStepUnshare: return "unshare(CLONE_NEWNS)";
    case kStepPrivate: return "make / private";
    case kStepMountRun: return "bind-mount /var/run";
    case kStepMountEtc: return "bind-mount /etc/zel";
    case kStepChdir: return "chdir to the working directory";
    case kStepDup: return "wire the standard streams";
    case kStepDropPrivileges: return "drop to nobody";
    case kStepExec: return "exec";
  }
  return "?";
}

struct ChildFailure {
  int step;
  int err;
};

// Only async-signal-safe calls from here to exec: the test process may run
// the fake service's threads.
[[noreturn]] void child_fail(int report_fd, int step) {
  ChildFailure f{step, errno};
  ssize_t ignored = ::write(report_fd, &f, sizeof f);
  (void)ignored;
  _exit(127);
}

struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* run_dir;
  const char* etc_dir;
  const char* cwd;
  const char* pty_slave;  // null: stdin is stdin_fd
  int stdin_fd, stdout_fd, stderr_fd, report_fd;
  bool drop;
  uid_t uid;
  gid_t gid;
};

[[noreturn]] void child_main(const ChildPlan& p) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);

  if (setsid() < 0) child_fail(p.report_fd, kStepSetsid);
  int in = p.stdin_fd;
  if (p.pty_slave != nullptr) {
    // Opened before dropping privileges: the slave belongs to root. As the
    // first terminal opened by a session leader it becomes the controlling
    // terminal, as at a login shell.
    in = ::open(p.pty_slave, O_RDWR);
    if (in < 0) child_fail(p.report_fd, kStepTerminal);
    ioctl(in, TIOCSCTTY, 0);
  }

  if (unshare(CLONE_NEWNS) < 0) child_fail(p.report_fd, kStepUnshare);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) < 0)
    child_fail(p.report_fd, kStepPrivate);
  if (mount(p.run_dir, "/var/run", nullptr, MS_BIND, nullptr) < 0)
    child_fail(p.report_fd, kStepMountRun);
  if (mount(p.etc_dir, "/etc/zel", nullptr, MS_BIND, nullptr) < 0)
    child_fail(p.report_fd, kStepMountEtc);
  if (chdir(p.cwd) < 0) child_fail(p.report_fd, kStepChdir);

  // The pipes may have got descriptors 0 to 2 when the test process runs
  // with its standard streams closed; lift them out of the way first.
  int fds[3] = {in, p.stdout_fd, p.stderr_fd};
  for (int& fd : fds) {
    fd = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    if (fd < 0) child_fail(p.report_fd, kStepDup);
  }
  for (int target = 0; target < 3; ++target) {
    if (dup2(fds[target], target) < 0) child_fail(p.report_fd, kStepDup);
  }
  // Nothing of the test process (the fake service's sockets) leaks into the
  // program.
  syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);

  if (p.drop) {
    if (setgroups(0, nullptr) < 0 || setgid(p.gid) < 0 || setuid(p.uid) < 0)
      child_fail(p.report_fd, kStepDropPrivileges);
  }
  execve(p.program, p.argv, p.envp);
  child_fail(p.report_fd, kStepExec);
}

std::optional<FileState> read_state(const std::string& host) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return std::nullopt;
  FileState s;
  s.mode = st.st_mode & 07777;
  s.directory = S_ISDIR(st.st_mode);
  if (!s.directory) {
    std::ifstream f(host, std::ios::binary);
    std::ostringstream buf;
    buf << f.rdbuf();
    s.content = buf.str();
  }
  return s;
}

std::string sys(std::string_view what) {
  std::string s(what);
  s += ": ";
  s += std::strerror(errno);
  return s;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A pipe whose reader went away must fail the write, not kill the tests.
void ignore_sigpipe() {
  static const bool done = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

std::vector<std::string> environment(const RunOptions& o) {
  std::map<std::string, std::string> env{{"PATH", "/usr/local/bin:/usr/bin:/bin"}};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = getenv(name)) env[name] = v;
  }
  for (const auto& [k, v] : o.env) env[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

std::vector<char*> c_array(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::string permitctl_path() {
  if (const char* dir = getenv("PERMITCTL_BUILD_DIR"); dir != nullptr && *dir != '\0')
    return std::string(dir) + "/src/permitctl";
  // Run by hand rather than by CTest: the test binary sits in
  // <build>/tests/e2e.
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  return (self.parent_path().parent_path().parent_path() / "src" / "permitctl").string();
}

std::string sandbox_unavailable() {
  if (geteuid() != 0) return "runs need root to create a private mount namespace";
  return "";
}

std::string RunResult::describe() const {
  std::string s;
  if (!setup_error.empty()) {
    s = "not started: " + setup_error;
  } else if (timed_out) {
    s = "timed out";
  } else if (signal != 0) {
    s = "killed by signal " + std::to_string(signal);
  } else {
    s = "exit " + std::to_string(exit_code);
  }
  s += "\n--- stdout ---\n" + out + "\n--- stderr ---\n" + err + "\n---";
  return s;
}

Sandbox::Sandbox() {
  if (dir_.path().empty()) {
    error_ = sys("mkdtemp");
    return;
  }
  root_ = dir_.path();
  // Searchable by everyone, so that a run as nobody reaches its working
  // directory; writable only by root, so that nobody cannot create the token
  // cache.
  ::chmod(root_.c_str(), 0755);
  for (const char* sub : {"/run", "/etc", "/work"}) {
    if (::mkdir((root_ + sub).c_str(), 0755) != 0) error_ = sys("mkdir");
  }
}

Sandbox::~Sandbox() {
  if (root_.empty()) return;
  // Lazily: a file the test still holds open must not keep the mount alive
  // on the host.
  if (run_space_mounted_) ::umount2((root_ + "/run").c_str(), MNT_DETACH);
  // The directory itself goes with `dir_`.
}

std::string Sandbox::host_path(std::string_view path) const {
  if (root_.empty()) return "";
  auto under = [&](std::string_view prefix, const char* sub) -> std::optional<std::string> {
    if (path == prefix) return root_ + sub;
    if (path.size() > prefix.size() && path.substr(0, prefix.size()) == prefix &&
        path[prefix.size()] == '/')
      return root_ + sub + std::string(path.substr(prefix.size()));
    return std::nullopt;
  };
  if (auto p = under("/var/run", "/run")) return *p;
  if (auto p = under("/run", "/run")) return *p;
  if (auto p = under("/etc/zel", "/etc")) return *p;
  if (!path.empty() && path[0] != '/') return root_ + "/work/" + std::string(path);
  return "";
}

void Sandbox::write_file(std::string_view path, std::string_view content, mode_t mode) {
  std::string host = host_path(path);
  ASSERT_FALSE(host.empty()) << "not inside the sandbox: " << path;
  std::error_code ec;
  fs::create_directories(fs::path(host).parent_path(), ec);
  ASSERT_FALSE(ec) << "mkdir for " << path << ": " << ec.message();
  {
    std::ofstream f(host, std::ios::binary | std::ios::trunc);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(f.good()) << "write " << host;
  }
  ASSERT_EQ(::chmod(host.c_str(), mode), 0) << sys("chmod " + host);
}

void Sandbox::make_dir(std::string_view path) {
  std::string host = host_path(path);
  ASSERT_FALSE(host.empty()) << "not inside the sandbox: " << path;
  std::error_code ec;
  fs::create_directories(host, ec);
  ASSERT_FALSE(ec) << "mkdir " << host << ": " << ec.message();
}

void Sandbox::remove(std::string_view path) {
  std::string host = host_path(path);
  ASSERT_FALSE(host.empty()) << "not inside the sandbox: " << path;
  std::error_code ec;
  fs::remove_all(host, ec);
}

void Sandbox::limit_run_space(size_t bytes, size_t inodes) {
  ASSERT_FALSE(root_.empty()) << error_;
  ASSERT_FALSE(run_space_mounted_) << "the run directory is limited already";
  std::string dir = root_ + "/run";
  std::string data = "size=" + std::to_string(bytes) + ",mode=0755";
  if (inodes != 0) data += ",nr_inodes=" + std::to_string(inodes);
  // Mounted in the test's own namespace, on the directory each run binds
  // over /var/run: the test seeds and inspects it as before.
  ASSERT_EQ(::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, data.c_str()), 0)
      << sys("mount tmpfs on " + dir);
  run_space_mounted_ = true;
}

std::optional<FileState> Sandbox::read_file(std::string_view path) const {
  std::string host = host_path(path);
  if (host.empty()) return std::nullopt;
  return read_state(host);
}

std::unique_ptr<Session> Sandbox::start(const RunOptions& o) {
  auto fail = [](const std::string& why) -> std::unique_ptr<Session> {
    ADD_FAILURE() << "cannot start the program: " << why;
    return nullptr;
  };
  if (!error_.empty()) return fail(error_);
  if (std::string why = sandbox_unavailable(); !why.empty()) return fail(why);

  for (const SeedFile& f : o.files) {
    if (f.directory) {
      make_dir(f.path);
    } else {
      write_file(f.path, f.content, f.mode);
    }
    if (::testing::Test::HasFatalFailure()) return nullptr;
  }

  std::string program = o.program.empty() ? permitctl_path() : o.program;
  if (program.empty() || ::access(program.c_str(), X_OK) != 0)
    return fail("no executable program at \"" + program + "\"");
  // The mount point for the configuration directory; an empty directory on
  // the host, hidden by the mount inside every run.
  if (::mkdir("/etc/zel", 0755) != 0 && errno != EEXIST) return fail(sys("mkdir /etc/zel"));

  std::vector<std::string> argv_s{program};
  argv_s.insert(argv_s.end(), o.args.begin(), o.args.end());
  std::vector<std::string> env_s = environment(o);
  std::vector<char*> argv = c_array(argv_s);
  std::vector<char*> envp = c_array(env_s);
  std::string run_dir = root_ + "/run", etc_dir = root_ + "/etc";
  std::string cwd = root_ + "/work" + (o.cwd.empty() ? "" : "/" + o.cwd);

  uid_t uid = 0;
  gid_t gid = 0;
  if (o.as_nobody) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[1024];
    if (getpwnam_r("nobody", &pw, buf, sizeof buf, &found) != 0 || found == nullptr)
      return fail("no user nobody");
    uid = pw.pw_uid;
    gid = pw.pw_gid;
  }

  ignore_sigpipe();
  std::unique_ptr<Session> s(new Session());
  s->token_cache_host_path_ = host_path(kTokenCache);
  s->deadline_ = Clock::now() + o.timeout;

  int out_p[2], err_p[2], in_p[2] = {-1, -1}, report_p[2];
  if (pipe2(out_p, O_CLOEXEC) != 0 || pipe2(err_p, O_CLOEXEC) != 0 ||
      pipe2(report_p, O_CLOEXEC) != 0)
    return fail(sys("pipe"));
  std::string slave;
  if (o.terminal) {
    s->pty_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (s->pty_fd_ < 0 || grantpt(s->pty_fd_) != 0 || unlockpt(s->pty_fd_) != 0 ||
        ptsname_r(s->pty_fd_, name, sizeof name) != 0)
      return fail(sys("pseudo-terminal"));
    slave = name;
  } else if (pipe2(in_p, O_CLOEXEC) != 0) {
    return fail(sys("pipe"));
  }

  ChildPlan plan{program.c_str(),
                 argv.data(),
                 envp.data(),
                 run_dir.c_str(),
                 etc_dir.c_str(),
                 cwd.c_str(),
                 o.terminal ? slave.c_str() : nullptr,
                 in_p[0],
                 out_p[1],
                 err_p[1],
                 report_p[1],
                 o.as_nobody,
                 uid,
                 gid};
  pid_t pid = fork();
  if (pid < 0) return fail(sys("fork"));
  if (pid == 0) child_main(plan);

  s->pid_ = pid;
  ::close(out_p[1]);
  ::close(err_p[1]);
  ::close(report_p[1]);
  if (in_p[0] >= 0) ::close(in_p[0]);
  s->out_fd_ = out_p[0];
  s->err_fd_ = err_p[0];
  s->in_fd_ = in_p[1];

  // The report pipe closes at exec; a message on it means the child failed.
  ChildFailure f{};
  ssize_t n;
  do {
    n = ::read(report_p[0], &f, sizeof f);
  } while (n < 0 && errno == EINTR);
  ::close(report_p[0]);
  if (n == static_cast<ssize_t>(sizeof f)) {
    s->reap(true);
    return fail(std::string(step_name(f.step)) + ": " + std::strerror(f.err));
  }

  for (int fd : {s->out_fd_, s->err_fd_, s->in_fd_, s->pty_fd_}) {
    if (fd >= 0) set_nonblocking(fd);
  }
  if (!o.stdin_bytes.empty()) s->send(o.stdin_bytes);
  if (!o.terminal) s->close_input();
  return s;
}

RunResult Sandbox::run(const RunOptions& options) {
  std::unique_ptr<Session> s = start(options);
  if (!s) {
    RunResult r;
    r.setup_error = "the program could not be started (see the failure above)";
    return r;
  }
  return s->wait();
}

RunResult run_permitctl(const RunOptions& options) {
  Sandbox box;
  return box.run(options);
}

Session::~Session() {
  if (pid_ > 0 && !exited_) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    reap(true);
  }
  for (int* fd : {&out_fd_, &err_fd_, &in_fd_, &pty_fd_}) close_fd(*fd);
}

void Session::reap(bool block) {
  if (exited_ || pid_ <= 0) return;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return;
  exited_ = true;
  if (WIFEXITED(status)) {
    result_.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result_.signal = WTERMSIG(status);
  }
}

template <class Done>
void Session::pump(Clock::time_point deadline, Done done) {
  char buf[4096];
  while (!done()) {
    // Hand over typed input first; the pipe or the terminal may take only
    // part of it.
    int writer = pty_fd_ >= 0 ? pty_fd_ : in_fd_;
    if (writer < 0) pending_in_.clear();  // input already ended
    while (!pending_in_.empty() && writer >= 0) {
      ssize_t n = ::write(writer, pending_in_.data(), pending_in_.size());
      if (n > 0) {
        pending_in_.erase(0, static_cast<size_t>(n));
      } else if (n < 0 && errno == EAGAIN) {
        break;
      } else if (n < 0 && errno != EINTR) {
        pending_in_.clear();  // the program is gone
      }
    }
    if (pending_in_.empty() && close_in_after_pending_) close_fd(in_fd_);
    // Handing over the input may be all that was asked for: waiting for
    // output here would hang when the program answers nothing (typing with
    // echo off).
    if (done()) return;

    pollfd fds[3];
    std::string* sinks[3];
    int* owners[3];
    nfds_t count = 0;
    auto watch = [&](int* fd, std::string* sink, short events) {
      if (*fd < 0) return;
      fds[count] = pollfd{*fd, events, 0};
      sinks[count] = sink;
      owners[count] = fd;
      ++count;
    };
    watch(&out_fd_, &result_.out, POLLIN);
    watch(&err_fd_, &result_.err, POLLIN);
    short pty_events = pending_in_.empty() ? POLLIN : POLLIN | POLLOUT;
    watch(&pty_fd_, &result_.terminal, pty_events);
    bool waiting_to_write = !pending_in_.empty() && in_fd_ >= 0 && pty_fd_ < 0;
    if (out_fd_ < 0 && err_fd_ < 0) return;  // the program has closed its output

    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    // Input pipe writes are retried on the next round rather than polled.
    int wait_ms = static_cast<int>(left.count());
    if (waiting_to_write) wait_ms = std::min(wait_ms, 10);
    int n = ::poll(fds, count, wait_ms);
    if (n < 0 && errno != EINTR) return;
    for (nfds_t i = 0; i < count && n > 0; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        // End of a pipe, or EIO on the terminal once the program is gone.
        if (owners[i] == &pty_fd_) {
          // Keep the master: a pty reports EIO until the slave is reopened,
          // which nothing here does; stop watching it.
          close_terminal();
        } else {
          close_fd(*owners[i]);
        }
      }
    }
  }
}

::testing::AssertionResult Session::expect_echo_off(std::chrono::milliseconds timeout) {
  auto deadline = std::min(Clock::now() + timeout, deadline_);
  for (;;) {
    std::optional<termios> t = terminal_settings();
    if (!t) return ::testing::AssertionFailure() << "no terminal";
    if ((t->c_lflag & ECHO) == 0) return ::testing::AssertionSuccess();
    reap(false);
    if (exited_ || Clock::now() >= deadline) break;
    // Keep the program's output flowing while waiting: it may block on a
    // full pipe before it reaches the prompt.
    pump(std::min(deadline, Clock::now() + std::chrono::milliseconds(5)), [] { return false; });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ::testing::AssertionFailure() << "echo stayed on\n--- stdout ---\n"
                                       << result_.out << "\n--- stderr ---\n"
                                       << result_.err << "\n---";
}

void Session::send_signal(int sig) {
  if (pid_ > 0 && !exited_) kill(pid_, sig);
}

std::optional<termios> Session::terminal_settings() const {
  // On Linux the master answers for the slave's settings.
  termios t{};
  if (pty_fd_ < 0 || tcgetattr(pty_fd_, &t) != 0) return std::nullopt;
  return t;
}

void Session::close_terminal() {
  if (pty_fd_ < 0) return;
  result_.terminal_settings = terminal_settings();
  close_fd(pty_fd_);
}

::testing::AssertionResult Session::expect(std::string_view text,
                                           std::chrono::milliseconds timeout) {
  auto deadline = std::min(Clock::now() + timeout, deadline_);
  size_t at = std::string::npos;
  pump(deadline, [&] {
    at = result_.out.find(text, match_end_);
    return at != std::string::npos;
  });
  if (at != std::string::npos) {
    match_end_ = at + text.size();
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "standard output never showed \"" << text
                                       << "\" after offset " << match_end_ << "\n--- stdout ---\n"
                                       << result_.out << "\n--- stderr ---\n"
                                       << result_.err << "\n---";
}

void Session::collect_for(std::chrono::milliseconds duration) {
  pump(std::min(Clock::now() + duration, deadline_), [] { return false; });
}

void Session::send(std::string_view bytes) {
  pending_in_.append(bytes);
  pump(deadline_, [&] { return pending_in_.empty(); });
}

void Session::close_input() {
  if (pty_fd_ >= 0) {
    struct termios t {};
    char eof = 4;  // ^D
    if (tcgetattr(pty_fd_, &t) == 0) eof = static_cast<char>(t.c_cc[VEOF]);
    send(std::string_view(&eof, 1));
    return;
  }
  close_in_after_pending_ = true;
  pump(deadline_, [&] { return in_fd_ < 0; });
}

RunResult Session::wait() {
  pump(deadline_, [] { return false; });
  while (!exited_ && Clock::now() < deadline_) {
    reap(false);
    if (!exited_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!exited_) {
    result_.timed_out = true;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    reap(true);
  }
  // Whatever is still buffered after the kill.
  pump(Clock::now() + std::chrono::milliseconds(200), [] { return false; });
  close_terminal();
  for (int* fd : {&out_fd_, &err_fd_, &in_fd_}) close_fd(*fd);
  result_.token_cache = read_state(token_cache_host_path_);
  return result_;
}

}  // namespace e2e
