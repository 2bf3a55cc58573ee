/*
 * Builds the command tree and the flags of its nodes. The typed flag functions pair a pointer with
 * the matching FlagKind, render the pointed-to value as the default text and append the result
 * through define. Flags hold raw pointers to their targets, so the caller's storage must outlive
 * the command.
 */
#include "cli/command.h"

#include <string>

namespace cli {

Command& Command::add(std::string child_name, std::string child_short) {
  auto child = std::make_unique<Command>();
  child->name = std::move(child_name);
  child->short_text = std::move(child_short);
  // The child points back at this object, so a command must not be moved once it has children. The
  // children themselves sit behind unique_ptr, so references to them survive later additions.
  child->parent = this;
  children.push_back(std::move(child));
  return *children.back();
}

std::string Command::path() const {
  if (parent == nullptr) return name;
  // Recurses to the root first, then appends on the way back: "permitctl", "permitctl license",
  // "permitctl license list".
  std::string p = parent->path();
  p += ' ';
  p += name;
  return p;
}

Flag* Command::find_flag(std::string_view flag_name) {
  for (Flag& f : flags) {
    if (f.name == flag_name) return &f;
  }
  return nullptr;
}

const Flag* Command::find_flag(std::string_view flag_name) const {
  for (const Flag& f : flags) {
    if (f.name == flag_name) return &f;
  }
  return nullptr;
}

namespace {

Flag make_flag(std::string name, FlagKind kind, std::string usage, decltype(Flag::target) target,
               std::string default_text) {
  Flag f;
  f.name = std::move(name);
  f.kind = kind;
  f.usage = std::move(usage);
  f.target = target;
  f.default_text = std::move(default_text);
  return f;
}

Flag& define(Command& cmd, std::string name, FlagKind kind, std::string usage,
             decltype(Flag::target) target, std::string default_text) {
  cmd.flags.push_back(
      make_flag(std::move(name), kind, std::move(usage), target, std::move(default_text)));
  // The reference points into a vector, so adding another flag to the same command may invalidate
  // it.
  return cmd.flags.back();
}

// The framework's -h/--help flag of `cmd`, its value landing in `target`.
Flag make_help_flag(const Command& cmd, bool* target) {
  Flag f = make_flag("help", FlagKind::Bool, "help for " + cmd.name, target, "false");
  f.shorthand = 'h';
  return f;
}

}  // namespace

Flag& string_flag(Command& cmd, std::string name, std::string* target, std::string usage) {
  return define(cmd, std::move(name), FlagKind::String, std::move(usage), target, *target);
}

Flag& int32_flag(Command& cmd, std::string name, std::int32_t* target, std::string usage) {
  return define(cmd, std::move(name), FlagKind::Int32, std::move(usage), target,
                std::to_string(*target));
}

Flag& uint64_flag(Command& cmd, std::string name, std::uint64_t* target, std::string usage) {
  return define(cmd, std::move(name), FlagKind::Uint64, std::move(usage), target,
                std::to_string(*target));
}

Flag& bool_flag(Command& cmd, std::string name, bool* target, std::string usage) {
  return define(cmd, std::move(name), FlagKind::Bool, std::move(usage), target,
                *target ? "true" : "false");
}

Flag& help_flag(Command& cmd) {
  // A command that already has a flag named "help" keeps it untouched, whoever defined it.
  if (Flag* f = cmd.find_flag("help")) return *f;
  cmd.help_requested = false;
  // The target is a member of cmd itself, so cmd must keep its address from here on.
  cmd.flags.push_back(make_help_flag(cmd, &cmd.help_requested));
  return cmd.flags.back();
}

Flag help_flag_of(const Command& cmd) {
  // Rendering only: the flag's value is never parsed into.
  return make_help_flag(cmd, nullptr);
}

}  // namespace cli
