// Help and usage texts, rendered from the command tree.

#include <algorithm>
#include <string>
#include <vector>

#include "cli/command.h"
#include "util/quote.h"

namespace cli {
namespace {

// Narrowest name column in the list of sub-commands. "user" has 4 letters, so it gets 7 blanks
// plus the separating one.
constexpr size_t kMinNameWidth = 11;

// When s is nothing but white space the search gives npos, and erasing from 0 empties it.
std::string trim_trailing_space(std::string s) {
  size_t end = s.find_last_not_of(" \t\r\n\v\f");
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

// Only widens: a string already at or past width comes back whole, so callers compute width from
// the longest entry first.
std::string pad(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// The leading blank belongs to the result, so a bool flag adds neither a type nor a stray blank to
// its left part.
const char* type_name(FlagKind kind) {
  switch (kind) {
    case FlagKind::String: return " string";
    case FlagKind::Int32: return " int32";
    case FlagKind::Uint64: return " uint";
    case FlagKind::Bool: return "";
  }
  // Reached only for a value outside the enumerators, since each case above returns.
  return "";
}

// " (default ...)" for a default other than the type's zero value.
std::string default_note(const Flag& f) {
  switch (f.kind) {
    case FlagKind::String:
      return f.default_text.empty() ? "" : " (default " + quote(f.default_text) + ")";
    case FlagKind::Int32:
    case FlagKind::Uint64:
      return f.default_text.empty() || f.default_text == "0" ? ""
                                                             : " (default " + f.default_text + ")";
    case FlagKind::Bool:
      return f.default_text.empty() || f.default_text == "false"
                 ? ""
                 : " (default " + f.default_text + ")";
  }
  return "";
}

// The framework gives every command -h/--help when it runs; a command that
// has not run yet is shown with it all the same.
std::string flag_lines(const Command& cmd) {
  std::vector<const Flag*> sorted;
  for (const Flag& f : cmd.flags) sorted.push_back(&f);
  // Lives until the function returns, because sorted may hold its address. Adding it there and not
  // to cmd.flags keeps rendering free of side effects.
  const Flag help = help_flag_of(cmd);
  if (cmd.find_flag("help") == nullptr) sorted.push_back(&help);
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });

  std::vector<std::string> lefts;
  size_t width = 0;
  for (const Flag* f : sorted) {
    // Both forms put the name at offset 8, so long names line up with or without a shorthand.
    std::string left = f->shorthand != 0 ? std::string("  -") + f->shorthand + ", --" : "      --";
    left += f->name;
    left += type_name(f->kind);
    // With "--key string" as the widest entry this is 8 + 3 + 7 = 18, which puts the usage column
    // at 21.
    width = std::max(width, left.size());
    lefts.push_back(std::move(left));
  }
  // The usage column starts two blanks past the widest left part plus one.
  const size_t column = width + 1 + 2;
  std::string out;
  for (size_t i = 0; i < sorted.size(); ++i) {
    std::string usage = sorted[i]->usage;
    // A usage text of several lines keeps its continuation lines in the column.
    for (size_t nl = usage.find('\n'); nl != std::string::npos; nl = usage.find('\n', nl + 1)) {
      // The search resumes just after this newline and the inserted blanks hold none, so each
      // original line break is handled once.
      usage.insert(nl + 1, column, ' ');
    }
    out += pad(lefts[i], column) + usage + default_note(*sorted[i]) + "\n";
  }
  // Drops the last newline, leaving usage_text to decide whether a closing newline or the "Use
  // ..." paragraph follows.
  return trim_trailing_space(out);
}

}  // namespace

// Each section brings its own leading blank line and no trailing one, so an absent section leaves
// no gap. A command with both an action and children gets two usage lines.
std::string usage_text(const Command& cmd) {
  std::string out = "Usage:";
  if (cmd.runnable()) out += "\n  " + cmd.path() + cmd.usage_args + " [flags]";
  if (!cmd.children.empty()) out += "\n  " + cmd.path() + " [command]";
  if (!cmd.example.empty()) out += "\n\nExamples:\n" + cmd.example;
  if (!cmd.children.empty()) {
    std::vector<const Command*> sorted;
    size_t width = kMinNameWidth;
    for (const auto& c : cmd.children) {
      sorted.push_back(c.get());
      width = std::max(width, c->name.size());
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const Command* a, const Command* b) { return a->name < b->name; });
    out += "\n\nAvailable Commands:";
    for (const Command* c : sorted) out += "\n  " + pad(c->name, width) + " " + c->short_text;
  }
  out += "\n\nFlags:\n" + flag_lines(cmd);
  if (!cmd.children.empty()) {
    out += "\n\nUse \"" + cmd.path() + " [command] --help\" for more information about a command.";
  }
  return out + "\n";
}

std::string help_text(const Command& cmd) {
  // Trimming first means a text of blanks alone counts as absent, and any other is followed by
  // exactly one blank line.
  std::string top = trim_trailing_space(cmd.long_text.empty() ? cmd.short_text : cmd.long_text);
  std::string out;
  if (!top.empty()) out = top + "\n\n";
  return out + usage_text(cmd);
}

}  // namespace cli
