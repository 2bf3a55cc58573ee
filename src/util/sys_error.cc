/*
 * Turns errno values into message text, which path_error puts after the operation and path.
 */
#include "util/sys_error.h"

#include <cctype>
#include <cstring>

std::string errno_text(int err) {
  std::string s = std::strerror(err);
  // tolower needs a non-negative value, hence the cast.
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

std::string path_error(std::string_view op, std::string_view path, int err) {
  std::string s(op);
  s += ' ';
  s += path;
  s += ": ";
  s += errno_text(err);
  return s;
}
