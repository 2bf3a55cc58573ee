#pragma once
// Running real shells from the completion tests: a command whose output and
// exit status are captured.

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/completion_shells.h"

namespace cli::testing {

// `s` as one word for /bin/sh: the scripts' own quoting.
using cli::sh_quote;

struct Ran {
  int status = -1;  // the exit status, or -1 when the command did not exit normally
  std::string out;  // standard output, and standard error unless it went elsewhere
};

// Runs `command` with /bin/sh. Its standard error joins the output unless
// `merge_stderr` is false.
inline Ran run(const std::string& command, bool merge_stderr = true) {
  Ran ran;
  FILE* pipe = popen((merge_stderr ? command + " 2>&1" : command).c_str(), "r");
  if (pipe == nullptr) return ran;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) ran.out.append(buf.data(), n);
  int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  return ran;
}

inline bool have_program(const std::string& name) {
  return run("command -v " + sh_quote(name) + " >/dev/null").status == 0;
}

}  // namespace cli::testing
