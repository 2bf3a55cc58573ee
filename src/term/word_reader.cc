#include "term/word_reader.h"

#include "util/utf8.h"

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
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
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

// Reads UTF-8 characters: a lead byte and the continuation bytes (80..BF)
// it announces, judged well-formed or not by the program's UTF-8 decoder. A
// byte that is no continuation byte breaks a sequence off and is held back
// to start the next character, since it may be the line end; so only the
// character's own bytes are ever taken.
class CharReader {
 public:
  CharReader(Input& in, WordRead* r) : in_(in), r_(r) {}
  // A byte held back when the read ends belongs to the next reader: after a
  // malformed character that fails the read, it may be the line end.
  ~CharReader() {
    if (has_held_ && held_ >= 0) in_.unread_byte(static_cast<unsigned char>(held_));
  }
  CharReader(const CharReader&) = delete;
  CharReader& operator=(const CharReader&) = delete;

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
    const size_t announced = (b & 0xE0) == 0xC0   ? 2
                             : (b & 0xF0) == 0xE0 ? 3
                             : (b & 0xF8) == 0xF0 ? 4
                                                  : 1;
    while (ch.bytes.size() < announced) {
      int c = byte();
      if (c < 0x80 || c > 0xBF) {  // the end of input and a read error too
        held_ = c;
        has_held_ = true;
        return ch;
      }
      ch.bytes.push_back(static_cast<char>(c));
    }
    // Overlong forms (which could pass for a line end), surrogates and code
    // points past U+10FFFF stay U+FFFD.
    if (utf8::sequence_length(ch.bytes) == ch.bytes.size()) {
      ch.cp = static_cast<int>(utf8::code_point(ch.bytes, ch.bytes.size()));
    }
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

namespace {

WordRead read_word_as_typed(Input& in) {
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

}  // namespace

WordRead read_word(Input& in) {
  WordRead r = read_word_as_typed(in);
  if (!utf8::is_valid(r.word)) {
    r.word.clear();
    r.error = kInvalidUtf8;
  }
  return r;
}
