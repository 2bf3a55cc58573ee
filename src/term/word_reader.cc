#include "term/word_reader.h"

namespace {

constexpr int kEnd = -1;   // end of input
constexpr int kFail = -2;  // read error; the message is in the result

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Reads one byte; at the end of input or on an error returns kEnd or kFail,
// leaving the message of a failure in `r->error`.
int next(Input& in, WordRead* r) {
  std::string err;
  int c = in.read_byte(&err);
  if (c >= 0) return c;
  if (err == "EOF") return kEnd;
  r->error = std::move(err);
  return kFail;
}

// The offending character after a word is consumed whole, so that the next
// prompt does not start in the middle of a multi-byte character. A lead byte
// announces how many continuation bytes follow; reading stops at the first
// byte that is not one (that byte is then lost, which only happens on
// malformed input).
void consume_rest_of_character(Input& in, int lead) {
  int more = lead >= 0xF0 && lead <= 0xF4   ? 3
             : lead >= 0xE0 && lead <= 0xEF ? 2
             : lead >= 0xC2 && lead <= 0xDF ? 1
                                            : 0;
  std::string err;
  for (; more > 0; --more) {
    int c = in.read_byte(&err);
    if (c < 0x80 || c > 0xBF) return;
  }
}

}  // namespace

WordRead read_word(Input& in) {
  WordRead r;
  int c = next(in, &r);

  // Leading white space; a line end here means the user typed nothing.
  for (;;) {
    if (c == kFail) return r;
    if (c == kEnd) {
      r.error = "EOF";
      return r;
    }
    if (c == '\n') {
      r.error = "unexpected newline";
      return r;
    }
    if (c == '\r') {
      c = next(in, &r);
      if (c == '\n') {
        r.error = "unexpected newline";
        return r;
      }
      continue;  // a lone '\r' is a blank; `c` is the byte after it
    }
    if (!is_blank(c)) break;
    c = next(in, &r);
  }

  // The word.
  while (c >= 0 && c != '\n' && c != '\r' && !is_blank(c)) {
    r.word.push_back(static_cast<char>(c));
    c = next(in, &r);
  }

  // Trailing blanks up to the end of the line.
  for (;;) {
    if (c == kFail) return r;
    if (c == kEnd || c == '\n') return r;
    if (c == '\r') {
      c = next(in, &r);
      if (c == '\n') return r;
      continue;
    }
    if (!is_blank(c)) {
      consume_rest_of_character(in, c);
      r.error = "expected newline";
      return r;
    }
    c = next(in, &r);
  }
}
