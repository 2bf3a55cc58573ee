#pragma once
// The escaping stream's cases, kept once: io_test checks what arrives against
// them, and the fuzz seed writer (fuzz/write_seeds.cc) starts the stream's
// fuzzing from the texts and where they are cut.

#include <string>
#include <vector>

namespace test_cases {

// Text written in pieces through the escaping stream, and what arrives.
struct EscapingWritesCase {
  std::vector<std::string> writes;
  std::string shown;
};

inline std::vector<EscapingWritesCase> escaping_writes_cases() {
  return {
      // The program's own texts and normal data pass byte for byte.
      {{"ZEL Controller: 127.0.0.1:20088\n", "a\tb\n", "caf\xc3\xa9 \\x1b \xc2\xa0\n"},
       "ZEL Controller: 127.0.0.1:20088\na\tb\ncaf\xc3\xa9 \\x1b \xc2\xa0\n"},
      // Window title, screen clear, clipboard write, carriage return, backspace, DEL.
      {{"\x1b]0;pwned\x07", "\x1b[2J", "\x1b]52;c;aGk=\x07"},
       "\\x1b]0;pwned\\x07\\x1b[2J\\x1b]52;c;aGk=\\x07"},
      {{"ok\rfake\b\x7f\n"}, "ok\\x0dfake\\x08\\x7f\n"},
      {{std::string("a\0b", 3)}, "a\\x00b"},
      // C1 controls, also when a write ends inside one.
      {{"\xc2\x9b"
        "2J"},
       "\\u009b2J"},
      {{"x\xc2",
        "\x9b"
        "2J"},
       "x\\u009b2J"},
      {{"x\xc2", "", "\x85y"}, "x\\u0085y"},
      {{"x\xc2", "\xa0y"}, "x\xc2\xa0y"},
      {{"x\xc2", "y"}, "x\xc2y"},
      {{"x\xc2", "\xc2", "\x80"}, "x\xc2\\u0080"},
      // A C2 byte still held at the end comes out with the flush.
      {{"x\xc2"}, "x\xc2"},
      // A lone byte 80..9F is an 8-bit C1 control, also in a character cut
      // short by the flush; other invalid UTF-8 is left as it is.
      {{"\x9b\xff\xc3"}, "\\x9b\xff\xc3"},
      {{"\xe6\xa0"}, "\xe6\xa0"},
      {{"\xf0\x9f"}, "\xf0\\x9f"},
      // A character split between writes is judged whole.
      {{"\xe6", "\x97", "\x9b!"}, "\xe6\x97\x9b!"},
      {{"\xf0\x9f\x98", "\x80"}, "\xf0\x9f\x98\x80"},
      {{"\xe6\xa0", "x\x9b"}, "\xe6\xa0x\\x9b"},
  };
}

}  // namespace test_cases
