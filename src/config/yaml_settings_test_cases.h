#pragma once
// The settings decoder's cases, kept once: yaml_settings_test checks the
// decoder against them, and the fuzz seed writer (fuzz/write_seeds.cc) starts
// the configuration loader's fuzzing from the texts.

#include <string>
#include <utility>
#include <vector>

namespace test_cases {

// Texts YAML forbids that the decoding library alone would let through, and
// a part of the message.
inline std::vector<std::pair<std::string, std::string>> yaml_settings_refused() {
  return {
      // A quoted scalar left open at the end of the text.
      {"api:\n  grpc_m: \"x\n",
       "line 3, column 1: found unexpected end of stream while scanning a quoted scalar"},
      {"api:\n  grpc_m: 'x\n",
       "line 3, column 1: found unexpected end of stream while scanning a quoted scalar"},
      {"grpc_m: \"x\n\n# more\n", "found unexpected end of stream while scanning a quoted scalar"},
      // A key written twice in one mapping, at any level.
      {"api: a\napi: b\n", "line 2, column 1: mapping key \"api\" already defined"},
      {"api:\n  grpc_m: a\n  grpc_m: b\n",
       "line 3, column 3: mapping key \"grpc_m\" already defined"},
      {"api: a\n'api': b\n", "mapping key \"api\" already defined"},
      {"~: a\nnull: b\n", "mapping key \"null\" already defined"},
      {"a: {b: 1, b: 2}\n", "mapping key \"b\" already defined"},
      // A mapping entry after a top-level sequence.
      {"- a\nb: 1\n",
       "line 2, column 1: did not find expected '-' indicator while parsing a block "
       "collection"},
      // Whatever follows the first document must be well-formed too.
      {"a: 1\n---\nb: \"x\n", "while scanning a quoted scalar"},
      // YAML text is Unicode.
      {"a: caf\xe9\n", "line 1, column 7: incomplete UTF-8 octet sequence"},
      {"a: 1\nb: \xff\n", "line 2, column 4: invalid leading UTF-8 octet"},
  };
}

// Texts YAML allows.
inline std::vector<std::string> yaml_settings_accepted() {
  return {
      "api:\n  grpc_m: \"127.0.0.1:20088\"\n",
      "api:\n  grpc_m: 'it''s'\n",
      "api: {grpc_m: x}\n",
      "a: \"x\n  y\"\n",
      "a: b\r\nc: d\r\n",
      std::string("\xef\xbb\xbf") + "a: 1\n",  // after a byte order mark
      "a: caf\xc3\xa9\n",
      // Keys differing in case, type or level are different keys.
      "api: a\nAPI: b\n",
      "1: a\n'1': b\n",
      "a: {b: 1}\nb: {a: 1}\n",
      "a: 1\n---\nb: 2\n",
      "a: &x {b: 1}\nc: *x\n",
  };
}

}  // namespace test_cases
