#include "permitd/service/request_log.h"

#include "permitd/base/rfc3339.h"
#include "util/grpc_code_name.h"

namespace permitd {

void LineLog::line(std::string_view text) {
  std::lock_guard lock(mu_);
  out_.write(text);
  out_.write("\n");
  out_.flush();
}

void LineLog::code_line(std::string_view text) {
  std::lock_guard lock(mu_);
  out_.write(text);
  out_.write("\n");
  out_.flush();
  if (codes_) {
    codes_->write(text);
    codes_->write("\n");
    codes_->flush();
  }
}

std::string request_log_line(TimePoint t, std::string_view procedure, const Failure* failure) {
  std::string s = format_rfc3339(t);
  s += ' ';
  s += procedure;
  if (!failure) return s + " OK";
  s += ' ';
  s += grpc_code_name(static_cast<int>(failure->code));
  s += ": ";
  for (unsigned char c : failure->message)
    s += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
  return s;
}

std::string code_line(std::string_view email, std::string_view code) {
  std::string s = "verification code for ";
  s += email;
  s += ": ";
  s += code;
  return s;
}

}  // namespace permitd
