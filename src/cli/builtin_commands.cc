/*
 * Hangs the framework's own commands under a program's root. The help action resolves its words to
 * a command through walk and prints that command's text, or the root's when no words are given.
 * The completion group gets one child per entry of kShells, whose action renders the script from
 * root when it runs, so it reflects the tree as it stands then. The long texts, by contrast, are
 * built at once from root.name, which must be set before. The actions keep references to root and
 * the outputs, so these must stay in place while the tree is used.
 */
#include "cli/builtin_commands.h"

#include <memory>
#include <string>

#include "cli/completion.h"
#include "cli/walk.h"

namespace cli {
namespace {

// Each name becomes a sub-command and is also passed unchanged to completion_script, which gives
// an empty script for a name it has no branch for. A new entry therefore needs a branch there and
// one in loading_text.
constexpr std::string_view kShells[] = {"bash", "zsh", "fish", "powershell"};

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
  // For program "permitctl" and shell "bash" this is "permitctl completion bash"; the recipes
  // below pipe it on, with `tail -n +2` starting at the second line.
  const std::string print = program + " completion " + shell;
  if (shell == "bash") {
    return "Print a bash script that completes the commands and flags of " + program +
           ".\n\n"
           "The first line of output is the program's banner, not part of the script.\n\n"
           "For the shell you are in:\n\n"
           "\tsource <(" +
           print +
           " | tail -n +2)\n\n"
           "For every new shell, save it in a directory that the bash-completion package\n"
           "reads, for example:\n\n"
           "\t" +
           print + " | tail -n +2 > /etc/bash_completion.d/" + program +
           "\n\n"
           "or save it to a file of your own and source that file from ~/.bashrc.\n";
  }
  if (shell == "zsh") {
    return "Print a zsh script that completes the commands and flags of " + program +
           ".\n"
           "Completion must be switched on in zsh (autoload -U compinit; compinit).\n\n"
           "The first line of output is the program's banner, not part of the script.\n\n"
           "For the shell you are in:\n\n"
           "\tsource <(" +
           print +
           " | tail -n +2)\n\n"
           "For every new shell, save it as _" +
           program +
           " in a directory listed in $fpath:\n\n"
           "\t" +
           print + " | tail -n +2 > \"${fpath[1]}/_" + program + "\"\n";
  }
  if (shell == "fish") {
    return "Print a fish script that completes the commands and flags of " + program +
           ".\n\n"
           "The first line of output is the program's banner, not part of the script.\n\n"
           "For the shell you are in:\n\n"
           "\t" +
           print +
           " | tail -n +2 | source\n\n"
           "For every new shell:\n\n"
           "\t" +
           print + " | tail -n +2 > ~/.config/fish/completions/" + program + ".fish\n";
  }
  // Reached for any name not matched above, so the PowerShell recipe doubles as the fallback.
  return "Print a PowerShell script that completes the commands and flags of " + program +
         ".\n\n"
         "The first line of output is the program's banner, not part of the script.\n\n"
         "For the session you are in:\n\n"
         "\t" +
         print +
         " | Select-Object -Skip 1 | Out-String | Invoke-Expression\n\n"
         "For every new session, add that line to your PowerShell profile.\n";
}

void add_help_command(Command& root, Output& out, Output& err) {
  Command& help = root.add("help", "Help about any command");
  help.long_text = "Help provides help for any command in the application.\nSimply type " +
                   root.name + " help [path to command] for full details.";
  help.usage_args = " [command]";
  help.action = [&root, &out, &err](Command&, const Args& words) -> Status {
    Command* topic = &root;
    // Without words the topic stays the root, so a bare `help` prints the program's own help.
    if (!words.empty()) {
      Result<Walked> walked = walk(root, words);
      if (!walked.ok()) {
        // A path that does not resolve is reported on err together with the root's usage, but the
        // Status returned is the same as after success.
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
  // The group gets no action of its own, so it acts as a plain holder for the per-shell commands.
  Command& group =
      root.add("completion", "Generate the autocompletion script for the specified shell");
  const std::string& program = root.name;
  group.long_text =
      "Print a script that lets your shell complete the commands and flags of " + program +
      ".\nChoose the shell by its sub-command; the help of each one tells how to load the "
      "script.\n";
  for (std::string_view shell_name : kShells) {
    const std::string shell(shell_name);
    Command& cmd = group.add(shell, "Generate the autocompletion script for " + shell);
    cmd.long_text = loading_text(program, shell);
    // The flag's storage lives with the action that reads it.
    auto no_descriptions = std::make_shared<bool>(false);
    // The flag stores a raw pointer. The shared_ptr copy captured by the action below keeps the
    // bool alive after this loop pass ends, and being copyable it can live in a std::function.
    bool_flag(cmd, "no-descriptions", no_descriptions.get(), "disable completion descriptions");
    cmd.action = [&root, &out, shell, no_descriptions](Command&, const Args&) -> Status {
      // The flag is negative and the parameter positive, hence the negation. It is read when the
      // action runs, so it sees the parsed value.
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
