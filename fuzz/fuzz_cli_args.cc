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

// The values every flag of the tree sets.
struct Values {
  std::string key = "dflt";
  std::string status, app, id, type;
  std::int32_t page = 1;
  std::uint64_t size = 10;
  bool verbose = false;
};

// The unit tests' tree (execute_test.cc), its `license list` given the flag
// parser test's flags (flag_parse_test.cc) as well, so that the seeds, their
// argument lists, reach the same commands and flags here. A hook and the
// actions record what they saw, and an action fails when --status is
// "fail"; the framework's own commands write to `out` and `err`.
std::unique_ptr<cli::Command> make_tree(Values& v, std::string& seen, Output& out, Output& err) {
  auto root = std::make_unique<cli::Command>();
  root->name = "permitctl";
  root->short_text = "Fuzzed tree";
  root->pre_run = [&seen](cli::Command& c, const cli::Args& args) -> Status {
    seen += "hook " + c.path() + " " + std::to_string(args.size()) + "\n";
    return {};
  };
  auto record = [&v, &seen](cli::Command& c, const cli::Args& args) -> Status {
    seen += c.path() + "|" + v.key + "|" + v.status + "|" + v.app + "|" + v.id + "|" + v.type +
            "|" + std::to_string(v.page) + "|" + std::to_string(v.size) + "|" +
            (v.verbose ? "verbose" : "quiet") + "|" + std::to_string(args.size()) + "\n";
    if (v.status == "fail") return make_error("action failed");
    return {};
  };

  cli::Command& license = root->add("license", "License commands");
  cli::Command& del = license.add("delete", "Delete");
  cli::string_flag(del, "key", &v.key, "Key").required = true;
  del.action = record;
  cli::Command& list = license.add("list", "List");
  list.example = "permitctl license list --page 2";
  cli::string_flag(list, "key", &v.key, "Key").shorthand = 'k';
  cli::int32_flag(list, "page", &v.page, "Page");
  cli::uint64_flag(list, "size", &v.size, "Size");
  cli::bool_flag(list, "verbose", &v.verbose, "Verbose");
  cli::string_flag(list, "status", &v.status, "Status");
  list.action = record;
  cli::Command& create = license.add("create", "Create");
  cli::string_flag(create, "type", &v.type, "Type").required = true;
  cli::string_flag(create, "app", &v.app, "Application").required = true;
  cli::string_flag(create, "ID", &v.id, "Device").required = true;
  create.action = record;

  cli::Command& user = root->add("user", "User commands");
  user.add("info", "Info").action = record;

  // Both an action and a sub-command: a flag's value may stand where a
  // command word could.
  cli::Command& config = root->add("config", "Configuration commands");
  cli::string_flag(config, "app", &v.app, "Application");
  config.action = record;
  config.add("default", "Default").action = record;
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
