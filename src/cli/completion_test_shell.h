#pragma once
// Running real shells from the completion tests: a private temporary
// directory and a command whose output and exit status are captured.

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace cli::testing {

// A directory of its own under the system's temporary directory, removed
// with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "completion-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Empty when the directory could not be made.
  const std::filesystem::path& path() const { return path_; }
  // Writes the file `name` in the directory and gives back its path; gives
  // back an empty path, writing nothing, when there is no directory.
  std::filesystem::path write(const std::string& name, std::string_view text) const {
    if (path_.empty()) return {};
    std::filesystem::path p = path_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

 private:
  std::filesystem::path path_;
};

// `s` as one word for /bin/sh.
inline std::string sh_quote(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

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
