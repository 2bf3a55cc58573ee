#include "app/prompt.h"

#include "term/password_reader.h"

WordRead prompt_word(Input& in, Output& out, std::string_view text) {
  out.write(text);
  out.flush();
  return read_word(in);
}

Result<std::string> prompt_password(Input& in, Output& out, std::string_view text) {
  out.write(text);
  out.flush();
  // A byte the word reader of the prompt before took past its word belongs
  // to this read.
  std::string read_ahead;
  if (int c = in.take_unread(); c >= 0) read_ahead.push_back(static_cast<char>(c));
  return read_password(in.fd(), read_ahead);
}
