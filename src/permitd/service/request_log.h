#pragma once
// The service's log: one line per event, each "time=<RFC 3339 UTC with
// milliseconds> event=<word>" followed by key=value fields, so that grep and
// the journal's tools can pick lines and fields apart. Calls, the service's
// start and stop, reloads and verification codes all write such lines.
//
// Logging never holds up a call: lines go into a bounded buffer that a
// thread of the log's own writes out. When the reader of the log stops
// reading, the buffer fills and further lines are dropped; once the output
// takes lines again, one "event=dropped count=N" line says how many were
// lost. Verification codes also go to the code file when there is one,
// written at once and never dropped, whatever happens to the log.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "permitd/base/clock.h"
#include "util/io.h"
#include "util/result.h"

namespace permitd {

// The log's buffer: about 2,000 call lines.
inline constexpr size_t kLogBufferBytes = size_t{256} * 1024;

using LogField = std::pair<std::string_view, std::string>;

class LineLog {
 public:
  // Lines are written to `out`. `out_fd`, when not -1, is the descriptor
  // behind it: the writer then waits for it to take bytes before each
  // write, so that stopping never waits on a reader that has gone away.
  explicit LineLog(Output& out, Clock clock = system_clock(), int out_fd = -1,
                   size_t buffer_bytes = kLogBufferBytes);
  // Writes out what is buffered, giving a reader that does not read a
  // second at most.
  ~LineLog();
  LineLog(const LineLog&) = delete;
  LineLog& operator=(const LineLog&) = delete;

  // Queues "time=… event=<event> k=v …"; dropped when the buffer is full.
  void event(std::string_view event, const std::vector<LogField>& fields);
  // A verification code, `fields` as code_line() makes them: to the code
  // file at once when there is one, and to the log as an "event=code" line.
  void code_line(std::string_view fields);

  // Opens `path` for appending (made readable by its owner only) and sends
  // code lines there from now on, closing the file used so far: at start,
  // and again on SIGHUP so that a rotated file is let go.
  Status open_code_file(const std::string& path);

  // Waits until every line queued so far has been written or dropped.
  void wait_written();

 private:
  void run();
  void queue(std::string line);
  // False when the log is stopping and `out_fd_` took nothing in time.
  bool write_out(std::string_view bytes);

  Output& out_;
  const Clock clock_;
  const int out_fd_;
  const size_t buffer_bytes_;

  std::mutex mu_;
  std::condition_variable changed_;
  std::string queued_;    // whole lines not yet handed to the writer
  uint64_t dropped_ = 0;  // lines dropped since the last report
  bool writing_ = false;  // the writer holds a batch
  bool stopping_ = false;
  std::chrono::steady_clock::time_point give_up_at_{};

  std::mutex code_mu_;
  int code_fd_ = -1;
  std::thread writer_;
};

// "2026-12-17T15:32:20.123Z"
std::string format_log_time(TimePoint t);

// `value` as a log field's value: control characters shown as blanks, and
// in double quotes (with \" and \\) when it is empty or holds a blank, a
// double quote, an equals sign or a backslash.
std::string log_value(std::string_view value);

// "time=<t> event=<event>" and " key=value" for each field.
std::string log_line(TimePoint t, std::string_view event, const std::vector<LogField>& fields);

// What one call did, for its log line.
struct CallRecord {
  std::string peer;    // "127.0.0.1:41234", or "-"
  std::string method;  // "GetLicenseList"
  std::string user;    // the account of a valid token, or "-"
  int code = 0;        // the gRPC status code
  std::string error;   // the status message, when the code is not OK
  double ms = 0;       // from the call's arrival to its answer
};

// The fields of a call line: peer, method, user, status, ms, and error when
// the call failed. Never a request field, a token or a code.
std::vector<LogField> call_fields(const CallRecord& call);

// The fields of a verification-code line, "email=<email> code=<code>",
// each value as log_value() writes it.
std::string code_line(std::string_view email, std::string_view code);

}  // namespace permitd
