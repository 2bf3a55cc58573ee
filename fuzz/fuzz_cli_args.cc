// The command line is typed by the user: walking the tree, reading flags,
// help, the hook and the action must never crash, every failure must be
// reported the one way, and a tree must run the same when run again.
//
// The input is the argument list, split at NUL bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cli/builtin_commands.h"
#include "cli/command.h"
#include "fuzz_check.h"
#include "util/io.h"

namespace {

struct Values {
  std::string name = "preset";
  std::int32_t length = -7;
  std::uint64_t page = 1;
  bool dry = false;
  std::string key;
};

// A small tree with every kind of flag, a required one, a hook and actions
// that record what they saw; the framework's own commands write to `out` and
// `err`.
std::unique_ptr<cli::Command> make_tree(Values& v, std::string& seen, Output& out, Output& err) {
  auto root = std::make_unique<cli::Command>();
  root->name = "permitctl";
  root->short_text = "Fuzzed tree";
  root->pre_run = [&seen](cli::Command& c, const cli::Args& args) -> Status {
    seen += "hook " + c.path() + " " + std::to_string(args.size()) + "\n";
    return {};
  };
  auto record = [&v, &seen](cli::Command& c, const cli::Args& args) -> Status {
    seen += c.path() + "|" + v.name + "|" + std::to_string(v.length) + "|" +
            std::to_string(v.page) + "|" + (v.dry ? "dry" : "wet") + "|" + v.key + "|" +
            std::to_string(args.size()) + "\n";
    if (v.name == "fail") return make_error("action failed");
    return {};
  };

  cli::Command& group = root->add("license", "License commands");
  cli::Command& list = group.add("list", "List");
  list.example = "permitctl license list --page 2";
  cli::string_flag(list, "name", &v.name, "Name");
  cli::int32_flag(list, "length", &v.length, "Length");
  cli::uint64_flag(list, "page", &v.page, "Page");
  cli::bool_flag(list, "dry", &v.dry, "Dry run");
  list.action = record;

  cli::Command& del = group.add("delete", "Delete");
  cli::Flag& key = cli::string_flag(del, "key", &v.key, "Key");
  key.required = true;
  cli::uint64_flag(del, "page", &v.page, "Page");
  del.action = record;

  cli::Command& user = root->add("user", "User commands");
  cli::Command& login = user.add("login", "Log in");
  cli::string_flag(login, "name", &v.name, "Name");
  cli::int32_flag(login, "length", &v.length, "Length");
  login.action = record;
  cli::add_builtin_commands(*root, out, err);
  return root;
}

struct Run {
  Status status;
  std::string out, err, seen;
};

Run run(cli::Command& root, const cli::Args& args, std::string& seen, StringOutput& out,
        StringOutput& err) {
  out.data.clear();
  err.data.clear();
  seen.clear();
  Status s = cli::execute(root, args, out, err);
  return {s, out.data, err.data, seen};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz_text(data, size);
  cli::Args args;
  if (!input.empty()) {
    for (;;) {
      size_t nul = input.find('\0');
      args.emplace_back(input.substr(0, nul));
      if (nul == std::string_view::npos) break;
      input.remove_prefix(nul + 1);
    }
  }

  Values values;
  std::string seen;
  StringOutput out, err;
  std::unique_ptr<cli::Command> root = make_tree(values, seen, out, err);
  Run first = run(*root, args, seen, out, err);
  if (!first.status.ok()) {
    FUZZ_CHECK(first.err.rfind("Error: " + first.status.message() + "\n", 0) == 0,
               "failure not reported as Error: <message>");
  }

  // Flags go back to their defaults between runs, so a second run of the
  // same tree sees and prints exactly what the first did.
  Run second = run(*root, args, seen, out, err);
  FUZZ_CHECK(second.status.ok() == first.status.ok(), "second run ends differently");
  FUZZ_CHECK(second.out == first.out && second.err == first.err, "second run prints differently");
  FUZZ_CHECK(second.seen == first.seen, "second run sees other flag values");
  return 0;
}
