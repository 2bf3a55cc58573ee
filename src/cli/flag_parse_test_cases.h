#pragma once
// The flag parser's cases, kept once: flag_parse_test parses them for its
// command of one flag of each kind, and the fuzz seed writer
// (fuzz/write_seeds.cc) starts the command line's fuzzing from them, given to
// a command with the same flags.

#include <cstdint>
#include <string>
#include <vector>

#include "cli/command.h"

namespace test_cases {

// Flags that parse, and the values and words they leave.
struct FlagFormCase {
  cli::Args args;
  std::string key;
  std::int32_t page;
  bool verbose;
  bool help;
  cli::Args positional;
};

inline std::vector<FlagFormCase> flag_form_cases() {
  return {
      {{}, "dflt", 1, false, false, {}},
      {{"--key", "abc"}, "abc", 1, false, false, {}},
      {{"--key=abc"}, "abc", 1, false, false, {}},
      {{"--key="}, "", 1, false, false, {}},
      {{"--key=-x"}, "-x", 1, false, false, {}},
      {{"--key", "--page"}, "--page", 1, false, false, {}},
      {{"--key=a=b"}, "a=b", 1, false, false, {}},
      {{"--page", "-3", "--page=0x10"}, "dflt", 16, false, false, {}},
      {{"--verbose", "word"}, "dflt", 1, true, false, {"word"}},
      {{"--verbose=false"}, "dflt", 1, false, false, {}},
      {{"-h"}, "dflt", 1, false, true, {}},
      {{"--help=false"}, "dflt", 1, false, false, {}},
      {{"-h=false"}, "dflt", 1, false, false, {}},
      {{"-kabc"}, "abc", 1, false, false, {}},
      {{"-hk", "abc"}, "abc", 1, false, true, {}},
      {{"-k=abc"}, "abc", 1, false, false, {}},
      {{"a", "-", "", "b"}, "dflt", 1, false, false, {"a", "-", "", "b"}},
      {{"x", "--", "--page", "-h"}, "dflt", 1, false, false, {"x", "--page", "-h"}},
  };
}

// Flags that do not parse, and the message.
struct FlagErrorCase {
  cli::Args args;
  std::string message;
};

inline std::vector<FlagErrorCase> flag_error_cases() {
  return {
      {{"--nope"}, "unknown flag: --nope"},
      {{"--Key=abc"}, "unknown flag: --Key"},
      {{"-x"}, R"(unknown shorthand flag: "x" in -x)"},
      {{"-hx"}, R"(unknown shorthand flag: "x" in -hx)"},
      // A letter outside ASCII is named whole; a stray byte alone.
      {{"-\xc3\xa9x"}, "unknown shorthand flag: \"\xc3\xa9\" in -\xc3\xa9x"},
      {{"-h\xe6\x97\xa5"}, "unknown shorthand flag: \"\xe6\x97\xa5\" in -h\xe6\x97\xa5"},
      {{"-\xc3x"}, "unknown shorthand flag: \"\xc3\" in -\xc3x"},
      {{"--key"}, "flag needs an argument: --key"},
      {{"--page"}, "flag needs an argument: --page"},
      {{"-k"}, R"(flag needs an argument: "k" in -k)"},
      {{"-hk"}, R"(flag needs an argument: "k" in -hk)"},
      {{"--page", "abc"},
       R"(invalid argument "abc" for "--page" flag: parsing "abc": invalid syntax)"},
      {{"--page=2147483648"},
       R"(invalid argument "2147483648" for "--page" flag: parsing "2147483648": value out of range)"},
      {{"--size=-1"}, R"(invalid argument "-1" for "--size" flag: parsing "-1": invalid syntax)"},
      {{"--page="}, R"(invalid argument "" for "--page" flag: parsing "": invalid syntax)"},
      {{"--page=a\"b"},
       R"(invalid argument "a\"b" for "--page" flag: parsing "a\"b": invalid syntax)"},
      {{"--verbose=maybe"},
       R"(invalid argument "maybe" for "--verbose" flag: parsing "maybe": invalid syntax)"},
      {{"-h=maybe"},
       R"(invalid argument "maybe" for "--help" flag: parsing "maybe": invalid syntax)"},
      {{"---key"}, "bad flag syntax: ---key"},
      {{"--=abc"}, "bad flag syntax: --=abc"},
  };
}

}  // namespace test_cases
