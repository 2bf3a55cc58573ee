#pragma once
// The word reader's cases, kept once: word_reader_test checks the reads
// against them, and the fuzz seed writer (fuzz/write_seeds.cc) starts the
// reader's fuzzing from the inputs.

#include <cstddef>
#include <string_view>
#include <vector>

namespace test_cases {

// One read: the input, the word and the failure it gives, and the bytes it
// takes.
struct WordReadCase {
  std::string_view in;
  std::string_view word;
  std::string_view error;
  std::size_t consumed;
};

inline std::vector<WordReadCase> word_read_cases() {
  return {
      {"alice\nbob\n", "alice", "", 6},
      {"alice\r\nbob\n", "alice", "", 7},
      {"  \t alice \t \nbob", "alice", "", 13},
      {"alice", "alice", "", 5},
      {"alice  ", "alice", "", 7},
      {"\xc3\xa9t\xc3\xa9\n", "\xc3\xa9t\xc3\xa9", "", 6},
      {"\nalice\n", "", "unexpected newline", 1},
      {"  \r\nalice\n", "", "unexpected newline", 4},
      {"", "", "EOF", 0},
      {" \t ", "", "EOF", 3},
      // a lone carriage return is a blank, not a line end
      {"\ralice\n", "alice", "", 7},
      {"alice\rbob\n", "alice", "expected newline", 7},
      {"alice\r", "alice", "", 6},
      {"\v\falice\f\v\n", "alice", "", 10},
      {"alice bob\n", "alice", "expected newline", 7},
      // the offending character is taken whole, not byte by byte
      {"alice \xe6\x97\xa5\xe6\x9c\xac\n", "alice", "expected newline", 9},
      // Unicode white space separates like a blank (no-break space, ideographic space).
      {"\xc2\xa0"
       "alice\xe3\x80\x80\n",
       "alice", "", 11},
      {"\xc2\xa0\n", "", "unexpected newline", 3},
      {"al\xc2\xa0ice\n", "al", "expected newline", 5},
      // Bytes that are no character belong to the word and never hide the
      // line end after them: a stray byte (here Latin-1 text) before the
      // newline, a lone 0xA0 (not a no-break space), an overlong newline, a
      // sequence cut short by the end of input. Such a word could not be
      // sent, so the read fails and gives no word.
      {"al\xe9\nbob\n", "", "invalid UTF-8", 4},
      {"al\xe6\x97\nbob\n", "", "invalid UTF-8", 5},
      {"al\xa0ice\n", "", "invalid UTF-8", 7},
      {"a\xe0\x80\x8a"
       "b\n",
       "", "invalid UTF-8", 6},
      {"al\xc3", "", "invalid UTF-8", 3},
      {"\xff x\n", "", "invalid UTF-8", 3},
      // A malformed character after the word fails the read; the byte that
      // showed it malformed stays for the next read.
      {"a@b \xc3\n", "a@b", "expected newline", 5},
      {"a@b \xe6\x97x\n", "a@b", "expected newline", 6},
  };
}

// One input read by consecutive prompts, and what each read gives.
struct WordReadStep {
  std::string_view word;
  std::string_view error;
};

struct SharedWordInputCase {
  std::string_view in;
  std::vector<WordReadStep> steps;
};

inline std::vector<SharedWordInputCase> shared_word_input_cases() {
  return {
      {"a@b.c\n123456\nadmin\n", {{"a@b.c", ""}, {"123456", ""}, {"admin", ""}, {"", "EOF"}}},
      {"a@b.c x\n123456\n",
       {{"a@b.c", "expected newline"}, {"", "unexpected newline"}, {"123456", ""}}},
      {"alice bob\n", {{"alice", "expected newline"}, {"ob", ""}, {"", "EOF"}}},
      {"\nalice\n", {{"", "unexpected newline"}, {"alice", ""}}},
      {"ann\xe9\n123\n", {{"", "invalid UTF-8"}, {"123", ""}, {"", "EOF"}}},
      {"a@b \xc3\n123\n", {{"a@b", "expected newline"}, {"", "unexpected newline"}, {"123", ""}}},
      {"a@b \xc3x\n", {{"a@b", "expected newline"}, {"x", ""}, {"", "EOF"}}},
  };
}

// What an input gives before it fails to read: the word read so far.
struct WordReadErrorCase {
  std::string_view in;
  std::string_view word;
};

inline std::vector<WordReadErrorCase> word_read_error_cases() {
  return {{"", ""}, {"  ", ""}, {"ali", "ali"}, {"alice  ", "alice"}};
}

}  // namespace test_cases
