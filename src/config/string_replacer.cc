/*
 * Walks the input once, appending the first matching pair's new text or else one byte: a->b, b->c
 * turns "ab" into "bc".
 */
#include "config/string_replacer.h"

std::string StringReplacer::Replace(std::string_view s) const {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    bool replaced = false;
    for (const auto& [from, to] : pairs_) {
      if (!from.empty() && s.substr(i, from.size()) == from) {
        out += to;
        i += from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += s[i++];
  }
  return out;
}
