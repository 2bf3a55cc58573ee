#include "config/secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "util/sys_error.h"
#include "util/write_all.h"

namespace {

std::string dir_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes the rename durable; a failure changes nothing about the content.
void sync_dir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The in-place rewrite: open (creating), restrict to 0600, truncate,
// write, flush, close.
Status write_secret_file_in_place(const std::string& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Error{path_error("open", path, errno)};
  auto fail = [&](const char* op) {
    int e = errno;
    ::close(fd);
    return Status(Error{path_error(op, path, e)});
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail("stat");
  bool regular = S_ISREG(st.st_mode);
  // Narrow the bits before the old content goes, so that a file that
  // cannot be made private keeps what it held. Anything but a regular file
  // (a device, say) is only written to.
  if (regular && ::fchmod(fd, 0600) != 0) return fail("chmod");
  if (regular && ::ftruncate(fd, 0) != 0) return fail("truncate");
  if (!write_all(fd, data)) return fail("write");
  if (regular && ::fsync(fd) != 0) return fail("sync");
  if (::close(fd) != 0) return Error{path_error("close", path, errno)};
  return {};
}

// Outcome of the temporary-file route: done, failed with an error to
// report, or not possible here (fall back to the in-place rewrite).
enum class Route { Done, Failed, NotPossible };

// A directory without room for one more file. The in-place rewrite would
// have to give up the old content before the new one is safely stored,
// which on a full disk may leave nothing at all: report it instead.
bool out_of_room(int e) { return e == ENOSPC || e == EDQUOT; }

// The name an unnamed temporary file gets for the moment between being
// linked into the directory and being renamed over the target. It is fixed,
// so that one left by a process killed in that moment is removed by the
// next write instead of piling up.
std::string staging_path(const std::string& target) {
  return dir_of(target) + "/." + base_of(target) + ".new";
}

// Gives the unnamed file `fd` the name `target`. False with errno set when
// that is not possible (no /proc to link from, say).
bool place_unnamed(int fd, const std::string& target) {
  std::string staging = staging_path(target);
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 5; ++attempt) {
    ::unlink(staging.c_str());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, staging.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;  // another writer's, in its own moment
      return false;
    }
    if (::rename(staging.c_str(), target.c_str()) == 0) return true;
    // Another writer removed the name before our rename: try again.
    if (errno == ENOENT) continue;
    int e = errno;
    ::unlink(staging.c_str());
    errno = e;
    return false;
  }
  errno = EBUSY;
  return false;
}

// `path` names the file in messages; `target` is where it really lives
// (a symbolic link resolved), so that a link stays a link.
Route replace_by_rename(const std::string& path, const std::string& target, std::string_view data,
                        Status* err) {
  std::string dir = dir_of(target);
  // Unnamed while it is written, so that a process killed meanwhile leaves
  // nothing behind; a named one where the file system has no such files.
  std::string tmp;
  int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::vector<char> tmpl;
    std::string pattern = dir + "/." + base_of(target) + ".XXXXXX";
    tmpl.assign(pattern.begin(), pattern.end());
    tmpl.push_back('\0');
    fd = ::mkostemp(tmpl.data(), O_CLOEXEC);  // created with bits 0600
    if (fd >= 0) tmp = tmpl.data();
  }
  if (fd < 0) {
    if (out_of_room(errno)) {
      *err = Error{path_error("open", path, errno)};
      return Route::Failed;
    }
    return Route::NotPossible;
  }
  auto fail = [&](const char* op) {
    int e = errno;
    ::close(fd);
    if (!tmp.empty()) ::unlink(tmp.c_str());
    *err = Error{path_error(op, path, e)};
    return Route::Failed;
  };
  struct stat old;
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // Keep the previous owner where we may; otherwise the file becomes ours.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // not permitted: the owner is the writer
    }
  }
  if (::fchmod(fd, 0600) != 0) return fail("chmod");
  if (!write_all(fd, data)) return fail("write");
  if (::fsync(fd) != 0) return fail("sync");

  if (tmp.empty()) {
    if (!place_unnamed(fd, target)) {
      // For example the file is not ours in a sticky directory, or the path
      // is a directory: the in-place rewrite gives the telling error.
      if (out_of_room(errno)) return fail("rename");
      ::close(fd);
      return Route::NotPossible;
    }
    ::close(fd);
  } else {
    if (::close(fd) != 0) {
      int e = errno;
      ::unlink(tmp.c_str());
      *err = Error{path_error("close", path, e)};
      return Route::Failed;
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
      int e = errno;
      ::unlink(tmp.c_str());
      if (out_of_room(e)) {
        *err = Error{path_error("rename", path, e)};
        return Route::Failed;
      }
      return Route::NotPossible;
    }
  }
  sync_dir(dir);
  return Route::Done;
}

}  // namespace

Status write_secret_file(const std::string& path, std::string_view data) {
  std::string target = path;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr); real != nullptr) {
      target = real;
      std::free(real);
    }
  }
  // Only a regular file, or nothing yet, is replaced; anything else there
  // (a directory, a device) is left to the in-place route and its error.
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return write_secret_file_in_place(path, data);
  }
  Status err;
  switch (replace_by_rename(path, target, data, &err)) {
    case Route::Done: return {};
    case Route::Failed: return err;
    case Route::NotPossible: break;
  }
  return write_secret_file_in_place(path, data);
}
