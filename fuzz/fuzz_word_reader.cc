// Prompts read words from standard input one after another: a read must
// never crash and never take bytes that belong to the next prompt's line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "term/word_reader.h"
#include "util/utf8.h"

namespace {

// Length of the white-space character at the start of `s` (ASCII or one of
// Unicode's blanks, in UTF-8), 0 when there is none.
size_t space_length(std::string_view s) {
  if (s.empty()) return 0;
  if (std::string_view(" \t\v\f\n\r").find(s[0]) != std::string_view::npos) return 1;
  static const std::string_view kBlanks[] = {"\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80",
                                             "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf",
                                             "\xe2\x81\x9f", "\xe3\x80\x80"};
  for (std::string_view b : kBlanks) {
    if (s.substr(0, b.size()) == b) return b.size();
  }
  // U+2000..U+200A
  if (s.size() >= 3 && s.substr(0, 2) == "\xe2\x80" && static_cast<unsigned char>(s[2]) >= 0x80 &&
      static_cast<unsigned char>(s[2]) <= 0x8a) {
    return 3;
  }
  return 0;
}

// Bytes of white space at the start of `s`.
size_t leading_space(std::string_view s) {
  size_t at = 0;
  while (size_t n = space_length(s.substr(at))) at += n;
  return at;
}

// Checks one read of `input` from `start`, which consumed up to `end`.
void check_read(std::string_view input, size_t start, size_t end, const WordRead& r) {
  FUZZ_CHECK(end >= start && end <= input.size(), "consumed count out of bounds");
  std::string_view taken = input.substr(start, end - start);
  const size_t newline = taken.find('\n');
  const bool none = newline == std::string_view::npos;
  const bool ends_at_line_end = !none && newline + 1 == taken.size();

  if (r.error == "EOF" || r.error == "unexpected newline") {
    FUZZ_CHECK(r.word.empty(), "a word with a failure before any word");
    FUZZ_CHECK(r.error == "EOF" ? none && end == input.size() : ends_at_line_end,
               "read past the line end it reported");
    FUZZ_CHECK(leading_space(taken) == taken.size(), "skipped more than white space");
    return;
  }

  // A word that is not UTF-8 is never given, and the bytes taken hold one.
  if (r.refused()) {
    FUZZ_CHECK(r.word.empty(), "a word given with an invalid UTF-8 failure");
    FUZZ_CHECK(!utf8::is_valid(taken), "invalid UTF-8 reported for valid input");
    return;
  }
  FUZZ_CHECK(utf8::is_valid(r.word), "a word that is not UTF-8 was given");

  // A word was read: it is the first run of non-blank bytes taken.
  FUZZ_CHECK(!r.word.empty(), r.error.c_str());
  size_t first = leading_space(taken);
  FUZZ_CHECK(taken.substr(first, r.word.size()) == r.word, "the word is not what was typed");
  FUZZ_CHECK(space_length(taken.substr(first + r.word.size())) > 0 ||
                 first + r.word.size() == taken.size(),
             "the word does not end at white space or the end of input");
  if (r.ok()) {
    FUZZ_CHECK(ends_at_line_end || (none && end == input.size()), "read past the line end");
    return;
  }
  FUZZ_CHECK(r.error == "expected newline", r.error.c_str());
  // The rest of the line is left for the next read, also the byte after a
  // malformed character, which may be the line end.
  FUZZ_CHECK(none, "read past a line end after the offending character");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz_text(data, size);
  StringInput in{std::string(input)};
  // Successive prompts on one input, as the setup guide reads them.
  for (int n = 0; n < 8; ++n) {
    size_t start = in.consumed();
    WordRead r = read_word(in);
    check_read(input, start, in.consumed(), r);
    if (r.error == "EOF" || in.consumed() == input.size()) break;
  }
  return 0;
}
