#include "cli/builtin_commands.h"

#include <memory>
#include <string>

#include "cli/completion.h"
#include "cli/walk.h"

namespace cli {
namespace {

constexpr std::string_view kShells[] = {"bash", "zsh", "fish", "powershell"};

Command& child_named(Command& parent, std::string_view name, std::string_view short_text) {
  for (auto& c : parent.children) {
    if (c->name == name) return *c;
  }
  return parent.add(name, short_text);
}

// "[`license` `lst`]"
std::string topic_list(const Args& words) {
  std::string s = "[";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) s += ' ';
    s += "`" + words[i] + "`";
  }
  return s + "]";
}

// How to load the script, per shell. The program prints a banner line
// before anything else, so every recipe drops the first line of output.
std::string loading_text(const std::string& program, const std::string& shell) {
  const std::string print = program + " completion " + shell;
  if (shell == "bash") {
    return "Print a bash script that completes the commands and flags of " + program +
           ".\n\n"
           "The first line of output is the program's banner, not part of the script.\n\n"
           "For the shell you are in:\n\n"
           "\tsource <(" + print + " | tail -n +2)\n\n"
           "For every new shell, save it in a directory that the bash-completion package\n"
           "reads, for example:\n\n"
           "\t" + print + " | tail -n +2 > /etc/bash_completion.d/" + program + "\n\n"
           "or save it to a file of your own and source that file from ~/.bashrc.\n";
  }
  if (shell == "zsh") {
    return "Print a zsh script that completes the commands and flags of " + program +
           ".\n"
           "Completion must be switched on in zsh (autoload -U compinit; compinit).\n\n"
           "The first line of output is the program's banner, not part of the script.\n\n"
           "For the shell you are in:\n\n"
           "\tsource <(" + print + " | tail -n +2)\n\n"
           "For every new shell, save it as _" + program + " in a directory listed in $fpath:\n\n"
           "\t" + print + " | tail -n +2 > \"${fpath[1]}/_" + program + "\"\n";
  }
  if (shell == "fish") {
    return "Print a fish script that completes the commands and flags of " + program +
           ".\n\n"
           "The first line of output is the program's banner, not part of the script.\n\n"
           "For the shell you are in:\n\n"
           "\t" + print + " | tail -n +2 | source\n\n"
           "For every new shell:\n\n"
           "\t" + print + " | tail -n +2 > ~/.config/fish/completions/" + program + ".fish\n";
  }
  return "Print a PowerShell script that completes the commands and flags of " + program +
         ".\n\n"
         "The first line of output is the program's banner, not part of the script.\n\n"
         "For the session you are in:\n\n"
         "\t" + print + " | Select-Object -Skip 1 | Out-String | Invoke-Expression\n\n"
         "For every new session, add that line to your PowerShell profile.\n";
}

void add_help_command(Command& root, Output& out, Output& err) {
  Command& help = child_named(root, "help", "Help about any command");
  if (help.long_text.empty()) {
    help.long_text = help.keep("Help provides help for any command in the application.\nSimply type " +
                               std::string(root.name) + " help [path to command] for full details.");
  }
  help.usage_args = " [command]";
  help.action = [&root, &out, &err](Command&, const Args& words) -> Status {
    Command* topic = &root;
    if (!words.empty()) {
      Result<Walked> walked = walk(root, words);
      if (!walked.ok()) {
        err.write("Unknown help topic " + topic_list(words) + "\n" + usage_text(root));
        return Status();
      }
      topic = walked->cmd;
    }
    out.write(help_text(*topic));
    return Status();
  };
}

void add_completion_commands(Command& root, Output& out) {
  Command& group = child_named(root, "completion",
                               "Generate the autocompletion script for the specified shell");
  const std::string program(root.name);
  if (group.long_text.empty()) {
    group.long_text = group.keep(
        "Print a script that lets your shell complete the commands and flags of " + program +
        ".\nChoose the shell by its sub-command; the help of each one tells how to load the "
        "script.\n");
  }
  for (std::string_view shell_name : kShells) {
    const std::string shell(shell_name);
    Command& cmd = child_named(group, shell_name, {});
    if (cmd.short_text.empty()) {
      cmd.short_text = cmd.keep("Generate the autocompletion script for " + shell);
      cmd.long_text = cmd.keep(loading_text(program, shell));
    }
    // The flag's storage lives with the action that reads it, and both are
    // replaced together.
    auto no_descriptions = std::make_shared<bool>(false);
    if (Flag* f = cmd.find_flag("no-descriptions")) {
      f->target = no_descriptions.get();
    } else {
      bool_flag(cmd, "no-descriptions", no_descriptions.get(), "disable completion descriptions");
    }
    cmd.action = [&root, &out, shell, no_descriptions](Command&, const Args&) -> Status {
      out.write(completion_script(root, shell, !*no_descriptions));
      return Status();
    };
  }
}

}  // namespace

void add_builtin_commands(Command& root, Output& out, Output& err) {
  add_help_command(root, out, err);
  add_completion_commands(root, out);
}

}  // namespace cli
