#pragma once
// The program's standard streams, passed to code as parameters so that every
// behaviour can be driven in process by tests.

#include <string>
#include <string_view>

// A byte source read one byte at a time, never further than asked, so that
// several prompts can share one standard input.
class Input {
 public:
  virtual ~Input() = default;
  // Returns the next byte (0..255), or -1 at the end of input or on a read
  // error; `*err` then holds "EOF" or the system's message. A byte given
  // back with unread_byte() comes first.
  int read_byte(std::string* err) {
    if (unread_ < 0) return read_next(err);
    int c = unread_;
    unread_ = -1;
    return c;
  }
  // Gives back one byte that was read but belongs to whoever reads next (a
  // line end met while finding out that a character is malformed). At most
  // one byte is held; reads straight from fd() do not see it, so a reader
  // that reads from fd() takes it first with take_unread().
  void unread_byte(unsigned char c) { unread_ = c; }
  // The byte given back, or -1 when there is none; it is no longer held.
  int take_unread() {
    int c = unread_;
    unread_ = -1;
    return c;
  }
  // The file descriptor behind the source, or -1 when there is none (tests).
  virtual int fd() const { return -1; }

 protected:
  // The next byte of the source itself, as read_byte() describes.
  virtual int read_next(std::string* err) = 0;
  bool has_unread() const { return unread_ >= 0; }

 private:
  int unread_ = -1;
};

// A byte sink. Writes may be buffered until flush(); errors are ignored.
class Output {
 public:
  virtual ~Output() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() {}
};

// Unbuffered reads from a file descriptor.
class FdInput : public Input {
 public:
  explicit FdInput(int fd) : fd_(fd) {}
  int fd() const override { return fd_; }

 protected:
  int read_next(std::string* err) override;

 private:
  int fd_;
};

// Writes straight through to a file descriptor: what is printed is on the
// screen at once, also while a call to the service is still waiting and when
// a signal ends the process. Callers hand over whole lines or whole tables.
class FdOutput : public Output {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;

 private:
  int fd_;
};

// Shows every control character written through it, other than tab and
// newline, as a visible escape (see util/control_escape.h) before handing
// the text on to `inner`. The program's own texts hold no such characters,
// so they pass unchanged; text it did not write itself (replies, status
// messages, file contents, the system's messages) can then never drive the
// terminal. The start of a UTF-8 character at the end of a write is held
// until the next write or flush(), since the next write may complete it (a C1
// control among others), and its continuation bytes must not be judged
// alone.
class EscapingOutput : public Output {
 public:
  explicit EscapingOutput(Output& inner) : inner_(inner) {}
  void write(std::string_view bytes) override;
  void flush() override;

 private:
  Output& inner_;
  std::string held_;
};

// In-memory streams for tests.
class StringInput : public Input {
 public:
  explicit StringInput(std::string data) : data_(std::move(data)) {}
  // Bytes taken and not given back.
  size_t consumed() const { return has_unread() ? pos_ - 1 : pos_; }

 protected:
  int read_next(std::string* err) override;

 private:
  std::string data_;
  size_t pos_ = 0;
};

class StringOutput : public Output {
 public:
  void write(std::string_view bytes) override { data.append(bytes); }
  std::string data;
};
