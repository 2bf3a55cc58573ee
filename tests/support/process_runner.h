#pragma once
// Runs a program (normally the built permitctl) the way an operator would,
// but in a private mount namespace, so that it never sees or touches the
// host's token cache under /var/run or its configuration under /etc/zel.
//
// How the isolation works. A `Sandbox` owns a fresh temporary directory with
// three sub-directories:
//   run/   bind-mounted over /var/run (which on Debian is a link to /run, so
//          the mount lands on /run; that only happens inside the namespace);
//   etc/   bind-mounted over /etc/zel (the empty mount point /etc/zel is
//          created on the host when it is missing; the rest of /etc stays
//          visible, so name resolution, users and time zones still work);
//   work/  the program's working directory.
// Each run forks a child that calls unshare(CLONE_NEWNS), makes every mount
// private, makes the two bind mounts, changes to the working directory,
// optionally drops to the `nobody` user and execs the program. Because the
// mounts are bind mounts of directories the test owns, whatever the program
// writes (the token cache, exported files) is visible to the test after the
// run, and several runs in one sandbox share the token cache the way
// successive invocations on one host do. The namespace dies with the child.
//
// Paths given to the sandbox are the paths the program sees: an absolute
// path under /var/run, /run or /etc/zel, or a path relative to the working
// directory ("config/license.conf").
//
// Needs root (for unshare and mount); `sandbox_unavailable()` says why not.
// Works with no controlling terminal and no standard input.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace e2e {

// The path of the built program: $PERMITCTL_BUILD_DIR/src/permitctl.
std::string permitctl_path();

// Empty when runs can be isolated here; otherwise the reason (not root).
std::string sandbox_unavailable();

// A file the program should find before it starts.
struct SeedFile {
  std::string path;  // as the program sees it
  std::string content;
  mode_t mode = 0644;
  bool directory = false;  // make a directory instead (content ignored)
};

struct RunOptions {
  std::vector<std::string> args;  // without the program name
  std::string program;            // empty: permitctl_path()
  // The environment is PATH alone plus these (and the sanitizers' options
  // when the test process has them), so that proxy or gRPC settings of the
  // machine running the tests never leak into a run.
  std::map<std::string, std::string> env;
  std::string stdin_bytes;  // given through a pipe that is then closed
  bool terminal = false;    // standard input is a pseudo-terminal instead
  std::vector<SeedFile> files;
  std::string cwd;  // below the working directory; empty: the working directory
  bool as_nobody = false;
  std::chrono::seconds timeout{20};
};

// A file as the run left it.
struct FileState {
  bool directory = false;
  std::string content;
  mode_t mode = 0;  // permission bits only
};

struct RunResult {
  std::string setup_error;  // the run could not be started; nothing else is set
  int exit_code = -1;       // -1 when killed by a signal
  int signal = 0;
  bool timed_out = false;  // killed after RunOptions::timeout
  std::string out;
  std::string err;
  std::string terminal;                  // what the program wrote to the pty (echo)
  std::optional<FileState> token_cache;  // /var/run/zelc.token after the run
  // With RunOptions::terminal: the pty's settings as the program left them,
  // read once the program had let go of the terminal.
  std::optional<termios> terminal_settings;

  // "exit 1" / "signal 9" / "timed out", with both streams, for failure messages.
  std::string describe() const;
};

class Session;

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Empty when the directories could be made.
  const std::string& error() const { return error_; }

  // Where the program's `path` lives on the host; empty for a path outside
  // the sandbox.
  std::string host_path(std::string_view path) const;

  // Seeding and inspection; parents are created as needed. Failures are
  // reported as test failures.
  void write_file(std::string_view path, std::string_view content, mode_t mode = 0644);
  void make_dir(std::string_view path);
  void remove(std::string_view path);
  std::optional<FileState> read_file(std::string_view path) const;

  // Gives the program's /var/run a file system of its own, `bytes` large
  // and, when `inodes` is not 0, with room for that many files and
  // directories (its root included), so that writes there can run out of
  // space. Call before anything is put under /var/run; it is unmounted with
  // the sandbox. A failure is reported as a test failure.
  void limit_run_space(size_t bytes, size_t inodes = 0);

  // Runs to the end (or to the timeout).
  RunResult run(const RunOptions& options);
  // Starts a run to be driven step by step; null with a test failure when
  // it cannot start.
  std::unique_ptr<Session> start(const RunOptions& options);

 private:
  TempDir dir_{"permitctl-e2e"};
  std::string root_;  // dir_'s path, or empty
  std::string error_;
  bool run_space_mounted_ = false;
};

// One run with a fresh sandbox.
RunResult run_permitctl(const RunOptions& options);

// A running program: what it writes is collected as it comes; with
// RunOptions::terminal its standard input is the slave side of a pty and
// `send` types into it.
class Session {
 public:
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Waits until standard output, from the end of the previous match on,
  // contains `text`. Fails when the program ends or the time runs out first.
  ::testing::AssertionResult expect(std::string_view text,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Collects what the program writes for `duration`, or until it ends.
  void collect_for(std::chrono::milliseconds duration);
  // Writes to standard input (the pty master, or the pipe). On the pty,
  // bytes are echoed (into RunResult::terminal) by the settings in force
  // when they arrive, so type a password only after the prompt that follows
  // the program's switching echo off.
  void send(std::string_view bytes);
  // Ends standard input: closes the pipe, or types the end-of-file character
  // at the start of a line on the pty.
  void close_input();
  // Waits for the end (killing the program at the run's timeout).
  RunResult wait();

  const std::string& out() const { return result_.out; }
  const std::string& err() const { return result_.err; }

  // The pty's settings at this moment (as the program sees them on its
  // standard input); empty without a terminal or once it is closed.
  std::optional<termios> terminal_settings() const;

  // Waits until the program has turned echo off on the pty (as it does
  // before reading a password). Fails without a terminal, when the program
  // ends, or when the time runs out first.
  ::testing::AssertionResult expect_echo_off(
      std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The program's process id, and a signal for the program alone (not its
  // process group). Sending does nothing once the program has been reaped,
  // so the id can never reach another process.
  pid_t pid() const { return pid_; }
  void send_signal(int sig);

 private:
  friend class Sandbox;
  Session() = default;
  // Moves data until `done` holds, the deadline passes or all streams end.
  template <class Done>
  void pump(std::chrono::steady_clock::time_point deadline, Done done);
  void reap(bool block);
  // Keeps the pty's last settings in the result before the master closes.
  void close_terminal();

  std::string token_cache_host_path_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int out_fd_ = -1, err_fd_ = -1, in_fd_ = -1, pty_fd_ = -1;
  std::string pending_in_;
  bool close_in_after_pending_ = false;
  size_t match_end_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  RunResult result_;
};

}  // namespace e2e
