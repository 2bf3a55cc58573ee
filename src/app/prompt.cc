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
  return read_password(in.fd());
}
