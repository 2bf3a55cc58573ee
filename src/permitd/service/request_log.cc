/*
 * Formats log lines on the calling thread and hands them to one writer thread through a string
 * shared under mu_. The writer takes the whole string at once and writes it with the lock
 * released, so a slow output does not block callers on that lock. One condition variable serves
 * both directions: it wakes the writer for new work and wakes wait_written() when a batch is done.
 * Verification codes take a second path as well, straight to a file under code_mu_. The free
 * functions at the end build the text and share no state.
 */
#include "permitd/service/request_log.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "util/grpc_code_name.h"
#include "util/sys_error.h"
#include "util/write_all.h"

namespace permitd {
namespace {

// How long the writer waits at a time for the output to take bytes, and
// how long it goes on trying once the log is stopping.
constexpr std::chrono::milliseconds kPollStep{100};
// Checked only between polls, so giving up can come up to one kPollStep late.
constexpr std::chrono::milliseconds kStopGrace{1000};

}  // namespace

LineLog::LineLog(Output& out, Clock clock, int out_fd, size_t buffer_bytes)
    : out_(out), clock_(std::move(clock)), out_fd_(out_fd), buffer_bytes_(buffer_bytes) {
  writer_ = std::thread([this] { run(); });
}

LineLog::~LineLog() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    // Set under the same lock as stopping_, so a writer that sees the flag also sees a valid
    // deadline.
    give_up_at_ = std::chrono::steady_clock::now() + kStopGrace;
  }
  changed_.notify_all();
  writer_.join();
  // No lock is needed for the file here: nobody may still be calling into a log that is being
  // destroyed.
  if (code_fd_ >= 0) ::close(code_fd_);
}

void LineLog::event(std::string_view event, const std::vector<LogField>& fields) {
  // The time is taken when the event happens, not when the writer gets to it.
  queue(log_line(clock_(), event, fields));
}

// The fields go in unescaped, so they must come from the free function code_line(), which quotes
// each value.
void LineLog::code_line(std::string_view fields) {
  std::string line = format_log_time(clock_()) + " event=code " + std::string(fields) + "\n";
  {
    // Written here rather than by the writer, so that a code reaches its
    // file even when the log is stalled; a file write does not wait on a
    // reader.
    std::lock_guard lock(code_mu_);
    if (code_fd_ >= 0) write_all(code_fd_, line);
  }
  // queue() adds its own newline, so the one meant for the file is taken off.
  line.pop_back();
  queue(std::move(line));
}

Status LineLog::open_code_file(const std::string& path) {
  // Codes are secrets of a sort, so the file is readable by its owner only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return make_error(path_error("open", path, errno));
  // The new file is already open at this point, so a failed open leaves the old one in use, and no
  // code line falls between the two.
  std::lock_guard lock(code_mu_);
  if (code_fd_ >= 0) ::close(code_fd_);
  code_fd_ = fd;
  return {};
}

// An empty queue is not enough: the writer may still hold a batch, or owe a report of dropped
// lines. It also returns once the log is stopping, written or not.
void LineLog::wait_written() {
  std::unique_lock lock(mu_);
  changed_.wait(lock,
                [this] { return (queued_.empty() && dropped_ == 0 && !writing_) || stopping_; });
}

void LineLog::queue(std::string line) {
  line += '\n';
  {
    std::lock_guard lock(mu_);
    // A line is kept whole or dropped whole, newline included: with a limit of 100 and 90 bytes
    // queued, a line of 10 fits and one of 11 is dropped. A batch already with the writer does not
    // count, so memory can reach about twice the limit.
    if (queued_.size() + line.size() > buffer_bytes_) {
      ++dropped_;
      return;
    }
    queued_ += line;
  }
  changed_.notify_all();
}

void LineLog::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    changed_.wait(lock, [this] { return !queued_.empty() || dropped_ > 0 || stopping_; });
    std::string batch;
    if (!queued_.empty()) {
      // Leaves the queue empty, so callers have the full buffer again while this batch is written.
      batch.swap(queued_);
    } else if (dropped_ > 0) {
      // The output has taken everything queued: say what it missed.
      batch = log_line(clock_(), "dropped", {{"count", std::to_string(dropped_)}}) + "\n";
      // Reset while the lock is held, so drops during the coming write count towards the next
      // report.
      dropped_ = 0;
    } else {
      return;  // stopping, and nothing is left
    }
    // Set before unlocking; otherwise wait_written() could see an empty queue while the batch is
    // still unwritten.
    writing_ = true;
    lock.unlock();
    const bool written = write_out(batch);
    lock.lock();
    writing_ = false;
    changed_.notify_all();
    // Happens only while stopping, so what is left is abandoned and the destructor's join can
    // return.
    if (!written) return;
  }
}

bool LineLog::write_out(std::string_view bytes) {
  if (out_fd_ < 0) {
    out_.write(bytes);
    out_.flush();
    return true;
  }
  while (!bytes.empty()) {
    pollfd p{out_fd_, POLLOUT, 0};
    // A short timeout rather than an endless wait, so that a stop is noticed while the output is
    // stuck.
    const int ready = ::poll(&p, 1, static_cast<int>(kPollStep.count()));
    if (ready < 0 && errno != EINTR) return true;  // nothing to write to: the lines are lost
    // Reports the batch as done although it is lost, so the writer goes on emptying the queue.
    if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return true;
    if (ready > 0 && (p.revents & POLLOUT)) {
      // A pipe that polls writable takes this much without blocking.
      const std::string_view chunk = bytes.substr(0, PIPE_BUF);
      out_.write(chunk);
      out_.flush();
      bytes.remove_prefix(chunk.size());
      // Skips the deadline check, so an output that keeps taking bytes gets everything, even after
      // the grace period. With a PIPE_BUF of 4096, a batch of 10000 bytes goes out as 4096, 4096
      // and 1808.
      continue;
    }
    std::lock_guard lock(mu_);
    if (stopping_ && std::chrono::steady_clock::now() >= give_up_at_) return false;
  }
  return true;
}

std::string format_log_time(TimePoint t) {
  using namespace std::chrono;
  // Rounding down rather than towards zero keeps the milliseconds within 0 to 999 for times before
  // 1970 too.
  const auto ms = floor<milliseconds>(t);
  const auto secs = floor<seconds>(ms);
  const auto day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss hms{secs - day};
  char buf[48];
  // The text includes the time= key itself, which log_line() and LineLog::code_line() rely on.
  std::snprintf(buf, sizeof buf, "time=%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()),
                static_cast<int>((ms - secs).count()));
  return buf;
}

std::string log_value(std::string_view value) {
  std::string plain;
  bool quote = value.empty();
  // Read as unsigned so that bytes from 0x80 up, such as UTF-8, pass through; as negative chars
  // they would count as below 0x20 and turn into blanks.
  for (unsigned char c : value) {
    const char shown = (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
    // Tests the replaced character, so a tab or newline also forces quotes. For example, a"b
    // becomes "a\"b".
    if (shown == ' ' || shown == '"' || shown == '=' || shown == '\\') quote = true;
    plain += shown;
  }
  if (!quote) return plain;
  std::string quoted = "\"";
  for (char c : plain) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

std::string log_line(TimePoint t, std::string_view event, const std::vector<LogField>& fields) {
  std::string s = format_log_time(t);
  s += " event=";
  // The event and the keys are written as they are; only values are escaped, so callers must pass
  // plain words here.
  s += event;
  for (const auto& [key, value] : fields) {
    s += ' ';
    s += key;
    s += '=';
    s += log_value(value);
  }
  return s;
}

std::vector<LogField> call_fields(const CallRecord& call) {
  char ms[32];
  std::snprintf(ms, sizeof ms, "%.1f", call.ms);
  std::vector<LogField> f{{"peer", call.peer},
                          {"method", call.method},
                          {"user", call.user},
                          {"status", grpc_code_label(call.code)},
                          {"ms", ms}};
  // Added only on failure, so a successful call has no error field.
  if (call.code != 0) f.emplace_back("error", call.error);
  return f;
}

std::string code_line(std::string_view email, std::string_view code) {
  return "email=" + log_value(email) + " code=" + log_value(code);
}

}  // namespace permitd
