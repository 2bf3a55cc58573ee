/*
 * Implements byte-at-a-time input and the output side, where control characters are escaped before
 * they reach the inner stream. Both readers return -1 with a message once nothing more can be
 * read. The escaping writer carries an unfinished character from one write to the next, so a final
 * flush is needed for those bytes to appear.
 */
#include "util/io.h"

#include <cerrno>

#include <unistd.h>
#include "util/control_escape.h"
#include "util/sys_error.h"
#include "util/write_all.h"

int FdInput::read_next(std::string* err) {
  unsigned char c;
  for (;;) {
    ssize_t n = ::read(fd_, &c, 1);
    // `c` is unsigned, so byte 0xFF returns 255 and cannot be mistaken for -1.
    if (n == 1) return c;
    if (n == 0) {
      *err = "EOF";
      return -1;
    }
    if (errno == EINTR) continue;
    *err = path_error("read", "/dev/stdin", errno);
    return -1;
  }
}

void FdOutput::write(std::string_view bytes) {
  // Write errors on the standard streams are ignored.
  (void)write_all(fd_, bytes);
}

int StringInput::read_next(std::string* err) {
  if (pos_ >= data_.size()) {
    *err = "EOF";
    return -1;
  }
  return static_cast<unsigned char>(data_[pos_++]);
}

void EscapingOutput::write(std::string_view bytes) {
  std::string text;
  if (!held_.empty()) {
    text = std::move(held_);
    held_.clear();
    text.append(bytes);
    // `bytes` is only a view; `text` owns the joined bytes until the function returns.
    bytes = text;
  }
  const std::size_t tail = incomplete_tail(bytes);
  if (tail != 0) {
    // Copied before the view is cut: "x\xc2" passes on "x" and holds C2, which a following 9B
    // completes.
    held_.assign(bytes.substr(bytes.size() - tail));
    bytes.remove_suffix(tail);
  }
  if (!has_controls(bytes)) {
    if (!bytes.empty()) inner_.write(bytes);
    return;
  }
  inner_.write(escaped(bytes));
}

void EscapingOutput::flush() {
  if (!held_.empty()) {
    // Nothing will complete the character now: the bytes are judged alone.
    inner_.write(escaped(held_));
    held_.clear();
  }
  inner_.flush();
}
