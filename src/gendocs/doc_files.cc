/*
 * Renders the manual page and the bash, zsh and fish completion scripts in memory, then writes
 * them out. Since render_docs finishes before write_docs starts, the contents can be examined
 * without touching the disk.
 */
#include "gendocs/doc_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/completion.h"
#include "util/sys_error.h"
#include "util/write_all.h"

namespace gendocs {
namespace {

Status write_file(const std::string& path, const std::string& content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return make_error(path_error("open", path, errno));
  if (!write_all(fd, content)) {
    // Saved at once, because close may overwrite errno.
    int e = errno;
    ::close(fd);
    return make_error(path_error("write", path, e));
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) return make_error(path_error("close", path, errno));
  return {};
}

}  // namespace

std::vector<DocFile> render_docs(const cli::Command& root, const ManPageInfo& info) {
  const std::string prog(root.name);
  return {
      {prog + ".1", man_page(root, info)},
      {prog + ".bash", cli::completion_script(root, "bash", true)},
      {"_" + prog, cli::completion_script(root, "zsh", true)},
      {prog + ".fish", cli::completion_script(root, "fish", true)},
  };
}

Status write_docs(const std::string& dir, const std::vector<DocFile>& files) {
  for (const DocFile& f : files) {
    // The first failure ends the loop; files already written stay. The directory must exist, as
    // open creates only the file.
    if (Status st = write_file(dir + "/" + f.name, f.content); !st.ok()) return st;
  }
  return {};
}

}  // namespace gendocs
