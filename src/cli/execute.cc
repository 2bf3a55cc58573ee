// One run of the framework: walk, flags, help, pre-run hook, required
// flags, action, and the error report.

#include <algorithm>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/flag_parse.h"
#include "cli/walk.h"

namespace cli {
namespace {

Status missing_required_flags(const Command& cmd) {
  std::vector<std::string_view> missing;
  for (const Flag& f : cmd.flags) {
    // `changed` marks a flag as given, so `--key=` with an empty value passes.
    if (f.required && !f.changed) missing.push_back(f.name);
  }
  if (missing.empty()) return Status();
  std::sort(missing.begin(), missing.end());
  std::string names;
  for (size_t i = 0; i < missing.size(); ++i) {
    // Closes one name's quotes and opens the next one's, giving `"ID", "type"` once the outer
    // quotes are added below.
    if (i > 0) names += "\", \"";
    names += missing[i];
  }
  return make_error("required flag(s) \"" + names + "\" not set");
}

// The hook of the nearest command, from `cmd` up to the root, that has one.
const Action* nearest_pre_run(const Command& cmd) {
  for (const Command* c = &cmd; c != nullptr; c = c->parent) {
    if (c->pre_run) return &c->pre_run;
  }
  return nullptr;
}

}  // namespace

Status execute(Command& root, const Args& args, Output& out, Output& err) {
  Result<Walked> walked = walk(root, args);
  // No command was reached, so the hint names the root and no usage text is printed.
  if (!walked.ok()) {
    err.write("Error: " + walked.message() + "\n");
    err.write("Run '" + root.path() + " --help' for usage.\n");
    return walked.error();
  }
  Command& cmd = *walked->cmd;
  // Held as a pointer because parse_flags sets the bool only later.
  const bool* help_requested = std::get<bool*>(help_flag(cmd).target);
  // Clears what an earlier run on the same tree left in the flags, so it must come before parsing.
  reset_flags(cmd);

  auto report = [&](Status s) {
    err.write("Error: " + s.message() + "\n");
    err.write(usage_text(cmd) + "\n");
    return s;
  };

  Args positional;
  if (Status s = parse_flags(cmd, walked->rest, &positional); !s.ok()) return report(s);
  // Decided after parsing, so a flag error on a group is reported instead of its help. Showing
  // help counts as success.
  if (*help_requested || !cmd.runnable()) {
    out.write(help_text(cmd));
    return Status();
  }
  if (const Action* hook = nearest_pre_run(cmd)) {
    // The hook is given the command reached, not the ancestor that holds the hook.
    if (Status s = (*hook)(cmd, positional); !s.ok()) return report(s);
  }
  if (Status s = missing_required_flags(cmd); !s.ok()) return report(s);
  if (Status s = cmd.action(cmd, positional); !s.ok()) return report(s);
  return Status();
}

}  // namespace cli
