#pragma once
// The service's standard output: one line per request, the lines that show
// verification codes, and start and stop notices. Lines come from many
// request threads, so each is written whole and flushed at once.

#include <mutex>
#include <string>
#include <string_view>

#include "permitd/base/clock.h"
#include "permitd/base/outcome.h"
#include "util/io.h"

namespace permitd {

class LineLog {
 public:
  // `codes`, when given, also receives every verification-code line.
  explicit LineLog(Output& out, Output* codes = nullptr) : out_(out), codes_(codes) {}
  void line(std::string_view text);
  void code_line(std::string_view text);

 private:
  std::mutex mu_;
  Output& out_;
  Output* codes_;
};

// "<time> <procedure> OK" or "<time> <procedure> <code name>: <message>",
// with any control character of the message shown as a blank so that one
// request stays one line. Time in RFC 3339, UTC.
std::string request_log_line(TimePoint t, std::string_view procedure, const Failure* failure);

// "verification code for <email>: <code>"
std::string code_line(std::string_view email, std::string_view code);

}  // namespace permitd
