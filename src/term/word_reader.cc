#include "term/word_reader.h"

namespace {

constexpr int kEnd = -1;   // end of input
constexpr int kFail = -2;  // read error; the message is in the result

// One character of input: its code point (U+FFFD for bytes that are no
// character, or kEnd/kFail) and its bytes as read.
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

// Reads UTF-8 characters: a lead byte and as many continuation bytes as it
// announces, well-formed as Unicode defines it. A malformed sequence stops at
// the first byte that does not fit; the bytes before it are taken as they are,
// and the byte that did not fit is held back to start the next character,
// since it may be the line end.
class CharReader {
 public:
  CharReader(Input& in, WordRead* r) : in_(in), r_(r) {}

  Char next() {
    Char ch;
    int b = byte();
    ch.cp = b;
    if (b < 0) return ch;
    ch.bytes.push_back(static_cast<char>(b));
    if (b < 0x80) return ch;
    // Until the bytes prove to be a character they stand for U+FFFD, so that
    // a stray byte is never taken for white space (0x85 and 0xA0 would be).
    ch.cp = 0xFFFD;
    int more = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xC2 && b <= 0xDF ? 1 : 0;
    if (more == 0) return ch;
    int cp = b & (0x3F >> more);
    // The second byte's range also rules out overlong forms (which could
    // pass for a line end), surrogates and code points past U+10FFFF.
    int lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    int hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    for (; more > 0; --more, lo = 0x80, hi = 0xBF) {
      int c = byte();
      if (c < lo || c > hi) {  // the end of input and a read error too
        // Not a character: the bytes so far are taken as they are, and what
        // broke them off (the end of input included) comes next.
        held_ = c;
        has_held_ = true;
        return ch;
      }
      ch.bytes.push_back(static_cast<char>(c));
      cp = (cp << 6) | (c & 0x3F);
    }
    ch.cp = cp;
    return ch;
  }

 private:
  int byte() {
    if (!has_held_) return next_byte(in_, r_);
    has_held_ = false;
    return held_;
  }

  Input& in_;
  WordRead* r_;
  bool has_held_ = false;  // a byte, or the end, read but not yet given out
  int held_ = 0;
};

}  // namespace

WordRead read_word(Input& in) {
  WordRead r;
  CharReader chars(in, &r);
  Char c = chars.next();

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
      c = chars.next();
      if (c.cp == '\n') {
        r.error = "unexpected newline";
        return r;
      }
      continue;  // a lone '\r' is a blank; `c` is the character after it
    }
    if (!is_blank(c.cp)) break;
    c = chars.next();
  }

  // The word.
  while (c.cp >= 0 && c.cp != '\n' && c.cp != '\r' && !is_blank(c.cp)) {
    r.word += c.bytes;
    c = chars.next();
  }

  // Trailing blanks up to the end of the line. Any other character (consumed
  // whole) fails the read; the rest of its line stays for the next read.
  for (;;) {
    if (c.cp == kFail) return r;
    if (c.cp == kEnd || c.cp == '\n') return r;
    if (c.cp == '\r') {
      c = chars.next();
      if (c.cp == '\n') return r;
      continue;
    }
    if (!is_blank(c.cp)) {
      r.error = "expected newline";
      return r;
    }
    c = chars.next();
  }
}
