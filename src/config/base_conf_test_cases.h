#pragma once
// The configuration loader's cases, kept once: base_conf_test checks the
// loader against them, and the fuzz seed writer (fuzz/write_seeds.cc) starts
// the loader's fuzzing from the files and the keys looked up in them.

#include <string>
#include <utility>
#include <vector>

namespace test_cases {

// A file, a key, and the value the key finds.
struct ConfigLookupCase {
  std::string yaml;
  std::string key;
  std::string want;
};

inline std::vector<ConfigLookupCase> config_prefix_lookups() {
  return {
      {"api.grpc_m: top\napi:\n  grpc_m: nested\n", "api.grpc_m", "top"},
      {"api:\n  grpc_m: nested\n", "api.grpc_m", "nested"},
      // A null under the longer name lets the shorter path answer.
      {"api.grpc_m: ~\napi:\n  grpc_m: nested\n", "api.grpc_m", "nested"},
      {"a.b:\n  c: mixed\n", "a.b.c", "mixed"},
      {"a:\n  b.c: inner\n", "a.b.c", "inner"},
      // A scalar where a mapping is needed is no match.
      {"api: plain\n", "api.grpc_m", ""},
      {"api:\n  other: 1\n", "api.grpc_m", ""},
  };
}

// A file of scalars of every kind, and how each key's value is rendered.
inline constexpr const char* kConfigScalarsFile =
    "int: 42\nneg: -17\nplus: +5\nlead: 007\nnegzero: -0\n"
    "hex: 0x1F\noct: 0o17\nwide: 0xFFFFFFFFFFFFFFFFFF\nhexcaps: 0X1F\nbadoct: 0o19\n"
    "float: 1.5\nexp: 1e3\ntenth: 0.1\ntiny: 1E-7\ndot: .5\ntrail: 2.\nhuge: 1e400\n"
    "inf: .inf\nninf: -.Inf\nnan: .NaN\n"
    "t1: true\nt2: True\nt3: TRUE\nf1: false\nf2: FALSE\nmixed: tRue\nyes: yes\n"
    "null1: ~\nnull2: null\nnull3: NULL\nnull4:\n"
    "list: [1, 2]\nmap: {a: 1}\n"
    "qtrue: \"true\"\nq12: '12'\nqnull: 'null'\nstrtag: !!str 0x10\n"
    "block: |\n  text\naddr: 127.0.0.1:20088\nversion: 1.2.3\n";

inline std::vector<std::pair<std::string, std::string>> config_scalar_renderings() {
  return {
      {"int", "42"},
      {"neg", "-17"},
      {"plus", "5"},
      {"lead", "7"},
      {"negzero", "0"},
      {"hex", "31"},
      {"oct", "15"},
      {"wide", "4722366482869645213695"},
      {"hexcaps", "0X1F"},
      {"badoct", "0o19"},
      {"float", "1.5"},
      {"exp", "1000"},
      {"tenth", "0.1"},
      {"tiny", "0.0000001"},
      {"dot", "0.5"},
      {"trail", "2"},
      {"huge", "+Inf"},
      {"inf", "+Inf"},
      {"ninf", "-Inf"},
      {"nan", "NaN"},
      {"t1", "true"},
      {"t2", "true"},
      {"t3", "true"},
      {"f1", "false"},
      {"f2", "false"},
      {"mixed", "tRue"},
      {"yes", "yes"},
      {"null1", ""},
      {"null2", ""},
      {"null3", ""},
      {"null4", ""},
      {"list", ""},
      {"map", ""},
      {"qtrue", "true"},
      {"q12", "12"},
      {"qnull", "null"},
      {"strtag", "0x10"},
      {"block", "text\n"},
      {"addr", "127.0.0.1:20088"},
      {"version", "1.2.3"},
      {"missing", ""},
  };
}

// Files that decode to no settings at all.
inline std::vector<std::string> config_files_without_settings() {
  return {"", "# nothing here\n\n", "---\n", "~\n"};
}

// Files that do not decode, and a part of the message.
inline std::vector<std::pair<std::string, std::string>> config_files_undecodable() {
  return {
      {"api: [1, 2\n", "line "},
      {"a: b: c\n", "line "},
      {"- a\n- b\n", "line 1, column 1: the top level is a sequence, not a mapping"},
      {"just text\n", "line 1, column 1: the top level is a scalar, not a mapping"},
      {"a: &x [*x]\n", "an alias refers to a node that contains it"},
      {"a: *nowhere\n", "line "},
      {"? [a, b]\n: 1\n", "a mapping key must be a scalar"},
      {"a: " + std::string(3000, '['), "the settings nest too deeply"},
  };
}

}  // namespace test_cases
