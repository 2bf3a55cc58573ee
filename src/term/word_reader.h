#pragma once
// Reading one word typed at a prompt.

#include <string>

#include "util/io.h"

// The failure of a read whose answer is not valid UTF-8.
inline constexpr const char* kInvalidUtf8 = "invalid UTF-8";

struct WordRead {
  std::string word;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
  // The answer cannot be used at all: not even a prompt whose other read
  // failures go unreported may go on with it.
  bool refused() const { return error == kInvalidUtf8; }
};

// Reads one word from `in`, one byte at a time and never further than the
// word and the end of its line need, so that the next prompt finds the rest.
//
// White space before the word is skipped, but a line end ("\n" or "\r\n")
// there fails with "unexpected newline" and the end of input with "EOF". The
// word runs up to the next white space or the end of input. After it, blanks
// are skipped up to a line end or the end of input, which complete the read;
// any other character fails with "expected newline" (the word is still given,
// that character, all bytes of it when it is UTF-8, is consumed and the rest
// of its line is left unread; when that character is a malformed sequence,
// the byte read to find that out is given back to `in`, since it may be the
// line end). A read error fails with its message. A word that is not valid
// UTF-8 fails with "invalid UTF-8" whatever else happened, and is not given:
// it could not be sent to the service.
//
// White space is Unicode's: ' ', '\t', '\v', '\f', '\n', '\r', U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000. Input is
// read a whole UTF-8 character at a time: a lead byte and the continuation
// bytes it announces, malformed or not; a byte that is no continuation byte
// breaks a sequence off and starts the next character, so a stray byte just
// before a line end does not swallow it. A '\r' not followed by '\n' is
// plain white space, not a line end; the character after it has then been
// read already and is taken as the next one.
WordRead read_word(Input& in);
