#pragma once
// The command runner's cases, kept once: execute_test runs its tree on them,
// and the fuzz seed writer (fuzz/write_seeds.cc) starts the command line's
// fuzzing from their argument lists.

#include <string>
#include <vector>

#include "cli/command.h"

namespace test_cases {

// Words that bring the root help, and what runs before it.
struct RootHelpCase {
  cli::Args args;
  std::vector<std::string> calls;
};

inline std::vector<RootHelpCase> root_help_cases() {
  return {
      // The root is a group: its help is shown without the hook.
      {{}, {}},
      {{"-h"}, {}},
      {{"--help"}, {}},
      {{"--", "x"}, {}},
      // `help` is a command with an action, so the hook runs before it.
      {{"help"}, {"hook help"}},
  };
}

// Words that reach a group, which shows its help whatever follows.
inline std::vector<cli::Args> group_help_cases() {
  return {{"license"}, {"license", "nope", "more"}};
}

// A command line, what runs ("hook <cmd>" and "<cmd>", in order), and the
// failure (empty: success).
struct RunOrderCase {
  cli::Args args;
  std::vector<std::string> calls;
  std::string error;
};

inline std::vector<RunOrderCase> run_order_cases() {
  return {
      {{"license", "delete", "--key", "k1"}, {"hook delete", "delete"}, ""},
      // A flag error comes before the hook.
      {{"license", "list", "--page", "abc"},
       {},
       R"(invalid argument "abc" for "--page" flag: parsing "abc": invalid syntax)"},
      // A missing required flag is reported only after the hook.
      {{"license", "delete"}, {"hook delete"}, R"(required flag(s) "key" not set)"},
      {{"license", "create", "--app=a"},
       {"hook create"},
       R"(required flag(s) "ID", "type" not set)"},
      {{"license", "create"}, {"hook create"}, R"(required flag(s) "ID", "app", "type" not set)"},
      // Given empty still counts as given.
      {{"license", "delete", "--key="}, {"hook delete", "delete"}, ""},
      // Help skips the hook and the required-flag check.
      {{"license", "delete", "--help"}, {}, ""},
      {{"license", "delete", "-h", "--key=x"}, {}, ""},
      {{"license", "list", "--help=false"}, {"hook list", "list"}, ""},
  };
}

// A command line, the command it runs, and the words left to it.
struct WalkCase {
  cli::Args args;
  std::string ran;
  cli::Args positional;
};

inline std::vector<WalkCase> walk_cases() {
  return {
      {{"license", "list", "extra", "words"}, "list", {"extra", "words"}},
      {{"license", "list", "--page", "2", "x"}, "list", {"x"}},
      {{"license", "--verbose", "list", "x"}, "list", {"x"}},
      {{"--help=false", "license", "list"}, "list", {}},
      {{"license", "list", "--", "--page", "delete"}, "list", {"--page", "delete"}},
      {{"license", "list", "delete"}, "list", {"delete"}},
      // The value of a flag of the command reached so far is no command word.
      {{"config", "--app", "default"}, "config", {}},
      {{"config", "--", "default"}, "config", {"default"}},
      // A flag of a command further down may stand before its word.
      {{"license", "--key", "k", "delete"}, "delete", {}},
      {{"license", "--page", "2", "list", "x"}, "list", {"x"}},
  };
}

// A first word that names no command, and the commands suggested for it.
struct UnknownCommandCase {
  const char* word;
  std::string suggestions;
};

inline std::vector<UnknownCommandCase> unknown_command_cases() {
  return {
      {"licens", "\tlicense\n"},
      {"LICENSE", "\tlicense\n"},
      {"Lic", "\tlicense\n"},
      {"usr", "\tuser\n"},
      {"confg", "\tconfig\n"},
      {"co", "\tcompletion\n\tconfig\n"},
      {"halp", ""},  // close to `help`, which is never offered
      {"hel", ""},
      {"xyz", ""},
      {"", "\tcompletion\n\tconfig\n\tlicense\n\tuser\n"},
  };
}

// The command line an unknown first word is tried in.
inline cli::Args unknown_command_args(const char* word) { return {word, "list"}; }

// The shells a completion script is printed for.
inline std::vector<const char*> completion_shells() {
  return {"bash", "zsh", "fish", "powershell"};
}

// The command line that prints a shell's completion script, with or without
// the commands' descriptions.
inline cli::Args completion_args(const char* shell, bool descriptions) {
  if (descriptions) return {"completion", shell};
  return {"completion", shell, "--no-descriptions"};
}

}  // namespace test_cases
