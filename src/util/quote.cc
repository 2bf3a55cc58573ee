/*
 * Wraps text in double quotes, escaping byte by byte in one pass.
 */
#include "util/quote.h"

std::string quote(std::string_view text) {
  std::string q;
  q.reserve(text.size() + 2);
  q += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  q += '"';
  return q;
}
