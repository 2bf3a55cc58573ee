#include "term/word_reader.h"

namespace {

constexpr int kEnd = -1;   // end of input
constexpr int kFail = -2;  // read error; the message is in the result

// One character of input: its code point (or a stray byte's value, or
// kEnd/kFail) and its bytes as read.
struct Char {
  int cp = kEnd;
  std::string bytes;
};

// Unicode white space other than the line ends, which the reader handles
// itself.
bool is_blank(int c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// Reads one byte; at the end of input or on an error returns kEnd or kFail,
// leaving the message of a failure in `r->error`.
int next_byte(Input& in, WordRead* r) {
  std::string err;
  int c = in.read_byte(&err);
  if (c >= 0) return c;
  if (err == "EOF") return kEnd;
  r->error = std::move(err);
  return kFail;
}

// Reads one UTF-8 character: the lead byte and as many continuation bytes as
// it announces. A malformed sequence stops at the first byte that does not
// fit, which then stands for itself (it has been read and is kept).
Char next(Input& in, WordRead* r) {
  Char ch;
  int b = next_byte(in, r);
  ch.cp = b;
  if (b < 0) return ch;
  ch.bytes.push_back(static_cast<char>(b));
  int more = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xC2 && b <= 0xDF ? 1 : 0;
  if (more == 0) return ch;
  int cp = b & (0x3F >> more);
  for (; more > 0; --more) {
    int c = next_byte(in, r);
    if (c < 0) return ch;  // the lead byte alone; the end or error comes next time
    ch.bytes.push_back(static_cast<char>(c));
    if (c < 0x80 || c > 0xBF) {
      ch.cp = b;  // not a character: the bytes are taken as they are
      return ch;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  ch.cp = cp;
  return ch;
}

}  // namespace

WordRead read_word(Input& in) {
  WordRead r;
  Char c = next(in, &r);

  // Leading white space; a line end here means the user typed nothing.
  for (;;) {
    if (c.cp == kFail) return r;
    if (c.cp == kEnd) {
      r.error = "EOF";
      return r;
    }
    if (c.cp == '\n') {
      r.error = "unexpected newline";
      return r;
    }
    if (c.cp == '\r') {
      c = next(in, &r);
      if (c.cp == '\n') {
        r.error = "unexpected newline";
        return r;
      }
      continue;  // a lone '\r' is a blank; `c` is the character after it
    }
    if (!is_blank(c.cp)) break;
    c = next(in, &r);
  }

  // The word.
  while (c.cp >= 0 && c.cp != '\n' && c.cp != '\r' && !is_blank(c.cp)) {
    r.word += c.bytes;
    c = next(in, &r);
  }

  // Trailing blanks up to the end of the line. Any other character (consumed
  // whole) fails the read; the rest of its line stays for the next read.
  for (;;) {
    if (c.cp == kFail) return r;
    if (c.cp == kEnd || c.cp == '\n') return r;
    if (c.cp == '\r') {
      c = next(in, &r);
      if (c.cp == '\n') return r;
      continue;
    }
    if (!is_blank(c.cp)) {
      r.error = "expected newline";
      return r;
    }
    c = next(in, &r);
  }
}
