#include "cli/command.h"

#include <string>

namespace cli {

Command& Command::add(std::string_view child_name, std::string_view child_short) {
  auto child = std::make_unique<Command>();
  child->name = child_name;
  child->short_text = child_short;
  child->parent = this;
  children.push_back(std::move(child));
  return *children.back();
}

std::string_view Command::keep(std::string text) {
  kept_.push_front(std::move(text));
  return kept_.front();
}

std::string Command::path() const {
  if (parent == nullptr) return std::string(name);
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

Flag& define(Command& cmd, std::string_view name, FlagKind kind, std::string_view usage,
             decltype(Flag::target) target, std::string default_text) {
  Flag f;
  f.name = name;
  f.kind = kind;
  f.usage = usage;
  f.target = target;
  f.default_text = std::move(default_text);
  cmd.flags.push_back(std::move(f));
  return cmd.flags.back();
}

}  // namespace

Flag& string_flag(Command& cmd, std::string_view name, std::string* target, std::string_view usage) {
  return define(cmd, name, FlagKind::String, usage, target, *target);
}

Flag& int32_flag(Command& cmd, std::string_view name, std::int32_t* target, std::string_view usage) {
  return define(cmd, name, FlagKind::Int32, usage, target,
                std::to_string(*target));
}

Flag& uint64_flag(Command& cmd, std::string_view name, std::uint64_t* target,
                  std::string_view usage) {
  return define(cmd, name, FlagKind::Uint64, usage, target,
                std::to_string(*target));
}

Flag& bool_flag(Command& cmd, std::string_view name, bool* target, std::string_view usage) {
  return define(cmd, name, FlagKind::Bool, usage, target,
                *target ? "true" : "false");
}

Flag& help_flag(Command& cmd) {
  if (Flag* f = cmd.find_flag("help")) return *f;
  cmd.help_requested = false;
  Flag& f = bool_flag(cmd, "help", &cmd.help_requested, cmd.keep("help for " + std::string(cmd.name)));
  f.shorthand = 'h';
  return f;
}

}  // namespace cli
