#include "app/prompt.h"

#include "term/password_reader.h"

WordRead prompt_word(Env& env, std::string_view text) {
  env.out.write(text);
  env.out.flush();
  return read_word(env.in);
}

Result<std::string> prompt_password(Env& env, std::string_view text) {
  env.out.write(text);
  env.out.flush();
  return read_password(env.in.fd());
}
