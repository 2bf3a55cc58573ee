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
  // error; `*err` then holds "EOF" or the system's message.
  virtual int read_byte(std::string* err) = 0;
  // The file descriptor behind the source, or -1 when there is none (tests).
  virtual int fd() const { return -1; }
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
  int read_byte(std::string* err) override;
  int fd() const override { return fd_; }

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

// In-memory streams for tests.
class StringInput : public Input {
 public:
  explicit StringInput(std::string data) : data_(std::move(data)) {}
  int read_byte(std::string* err) override;
  size_t consumed() const { return pos_; }

 private:
  std::string data_;
  size_t pos_ = 0;
};

class StringOutput : public Output {
 public:
  void write(std::string_view bytes) override { data.append(bytes); }
  std::string data;
};
