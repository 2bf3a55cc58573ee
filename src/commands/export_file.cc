#include "commands/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "util/control_escape.h"
#include "util/sys_error.h"
#include "util/write_all.h"

namespace {

// Whether `name` holds a control character: one the escaping rule shows
// escaped, or a tab or newline, which it keeps but no file name should hold.
bool has_control_char(std::string_view name) {
  return has_controls(name) || name.find_first_of("\t\n") != std::string_view::npos;
}

}  // namespace

std::string export_file_name(std::string_view file_path, std::string_view key) {
  std::string_view base = file_path;
  if (size_t slash = base.rfind('/'); slash != std::string_view::npos)
    base.remove_prefix(slash + 1);
  // The name is the service's choice: a hidden file (".bashrc", ".", "..")
  // or a name that would drive the terminal when listed is not taken.
  if (base.empty() || base.front() == '.' || has_control_char(base)) {
    return "license_" + std::string(key) + ".key";
  }
  return std::string(base);
}

namespace {

std::string printable_name(const std::string& name) {
  std::string s;
  for (char c : name) {
    if (c == '\0') {
      s += "\\x00";
    } else {
      s += c;
    }
  }
  return s;
}

}  // namespace

namespace {

Status not_regular(const std::string& name) {
  return make_error("open " + name + ": not a regular file");
}

// What stands at `name` before it is opened: a FIFO would make the open wait
// for a reader, and a device would be written to. A symbolic link and a
// directory are left to the open, which refuses them with the system's
// message.
Status check_before_open(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) return {};  // absent: created below
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) return {};
  return not_regular(name);
}

}  // namespace

Status write_export_file(const std::string& name, std::string_view content) {
  if (name.find('\0') != std::string::npos) {
    return make_error(path_error("open", printable_name(name), EINVAL));
  }
  if (Status st = check_before_open(name); !st.ok()) return st;
  // Something else may stand there by the time of the open: it neither
  // waits (a FIFO without reader fails at once) nor takes a terminal as the
  // controlling one, and what was opened is checked before a byte is
  // written or the file is truncated.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                  0644);
  if (fd < 0) {
    if (errno == ENXIO) return not_regular(name);
    return make_error(path_error("open", name, errno));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return not_regular(name);
  }
  if (::ftruncate(fd, 0) != 0 || !write_all(fd, content)) {
    int e = errno;
    ::close(fd);
    return make_error(path_error("write", name, e));
  }
  if (::close(fd) != 0) return make_error(path_error("close", name, errno));
  return {};
}
