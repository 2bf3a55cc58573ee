// The zsh script. The same file works from a directory in $fpath (as
// `_<program>`, where the completion system autoloads its body as the
// function) and when sourced (it then registers itself with compdef).

#include <string>

#include "cli/completion_shells.h"

namespace cli {
namespace {

// One entry for _describe: "name:description". _describe takes a backslash
// as an escape on both sides, and a colon in the name would end it.
std::string describe_entry(std::string_view name, std::string_view description, bool descriptions) {
  // Name `a:b` with description `c:d` becomes `a\:b:c:d`: the first colon without a backslash ends
  // the name, so those in the description can stay bare.
  std::string e;
  for (char c : name) {
    if (c == ':' || c == '\\') e += '\\';
    e += c;
  }
  if (descriptions && !description.empty()) {
    e += ':';
    for (char c : description) {
      if (c == '\\') e += '\\';
      e += c;
    }
  }
  // Shell quoting goes on last because zsh takes it off first, when it reads the array; the
  // backslashes must still be there for _describe.
  return sh_quote(e);
}

}  // namespace

// Builds the script from top to bottom: helpers, the completion function, then the code that runs
// or registers it. A command is known throughout by its index in tree.nodes, so the case labels
// and the walk must come from the same tree.
std::string zsh_completion(const CompletionTree& tree, bool descriptions) {
  const std::string& prog = tree.program;
  const std::string main = "_" + tree.identifier;
  const std::string fn = "__" + tree.identifier;
  std::string s;
  s += "#compdef " + prog + "\n";
  s += "# zsh completion for " + prog + "\n";
  s += "#\n";
  s += "# Load it in the current shell (after compinit) with (the first line\n";
  s += "# printed is the banner):\n";
  s += "#   source <(" + prog + " completion zsh | tail -n +2)\n";
  s += "# or for every session, save it as " + main + " in a directory of $fpath.\n";
  s += "# The candidates are written into this script; it never runs " + prog + ".\n\n";

  s += sh_lookup_functions(tree, fn, "(");

  // Fills cmds and flags for node $1. It declares neither, so through zsh's dynamic scoping it
  // writes to the caller's locals of those names.
  s += fn + "_candidates() {\n";
  s += "    case $1 in\n";
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    const CompletionNode& node = tree.nodes[i];
    s += "        (" + std::to_string(i) + ")\n";
    s += "            cmds=(";
    for (std::size_t c : node.children)
      s += "\n                " +
           describe_entry(tree.nodes[c].name, tree.nodes[c].description, descriptions);
    s += node.children.empty() ? ")\n" : "\n            )\n";
    s += "            flags=(";
    for (const CompletionFlag& f : node.flags)
      for (const std::string& w : flag_words(f))
        s += "\n                " + describe_entry(w, f.description, descriptions);
    s += "\n            )\n";
    s += "            ;;\n";
  }
  s += "    esac\n";
  s += "}\n\n";

  // Node numbers start at 0, so -1 matches none and in_help stays 0 when the root has no `help`.
  std::string help = tree.help ? std::to_string(*tree.help) : "-1";
  s += main + "() {\n";
  // zsh counts words from 1 and words[1] is the program, hence k = 2. After `list --app` the loop
  // ends with expect_value set, so the word at the cursor is completed as the value; in `--app=ta`
  // the value shares the word, and compset sets `--app=` aside so that matching sees `ta`. Under
  // `help`, node stays on the help command, for its flags, while topic moves down from the root,
  // for the sub-commands. The flags are saved first because the second _candidates call overwrites
  // both arrays.
  s += R"(    local cur=${(Q)words[CURRENT]} w REPLY value_flag
    local -a cmds flags help_flags values expl
    integer node=0 topic=0 in_help=0 stopped=0 expect_value=0 k

    # Walk the command path typed so far. Flags may stand between the words;
    # a word that names no sub-command ends the walk. After "help" the words
    # name a command path again.
    for (( k = 2; k < CURRENT; k++ )); do
        w=${(Q)words[k]}
        if (( expect_value )); then
            expect_value=0
        elif [[ $w == -- ]]; then
            return 1
        elif [[ $w == -?* ]]; then
            if [[ $w != *=* ]] && )" +
       fn + R"(_takes_value $node "$w"; then
                expect_value=1
                value_flag=$w
            fi
        elif (( ! stopped )); then
            if (( in_help )); then
                )" +
       fn + R"(_child $topic "$w"
                if [[ -n $REPLY ]]; then topic=$REPLY; else stopped=1; fi
            else
                )" +
       fn + R"(_child $node "$w"
                if [[ -n $REPLY ]]; then
                    node=$REPLY
                    if (( node == )" +
       help + R"( )); then in_help=1; fi
                else
                    stopped=1
                fi
            fi
        fi
    done

    # A flag's value: the values its help lists, or else file names.
    if (( ! expect_value )) && [[ $cur == -?*=* ]]; then
        )" +
       fn + R"(_takes_value $node "${cur%%=*}" || return 1
        expect_value=1
        value_flag=${cur%%=*}
        compset -P '*='
    fi
    if (( expect_value )); then
        if )" +
       fn + R"(_values $node "$value_flag"; then
            _wanted values expl 'value' compadd -a values
        else
            _files
        fi
        return
    fi

    )" +
       fn + R"(_candidates $node
    if (( in_help )); then
        help_flags=("${flags[@]}")
        )" +
       fn + R"(_candidates $topic
        flags=("${help_flags[@]}")
    fi
    if (( stopped )); then cmds=(); fi
    if [[ $cur == -* ]] || (( ${#cmds} == 0 )); then
        _describe -t flags 'flag' flags
    else
        _describe -t commands 'command' cmds
    fi
}

)";
  // On the first autoloaded call the whole file runs as the function, and the definition above has
  // just replaced it, so this passes the arguments on to the new one. Without it the first
  // completion would offer nothing.
  s += "if [[ ${funcstack[1]-} == " + main + " ]]; then\n";
  s += "    # Autoloaded from $fpath: this body is the function, called for a completion.\n";
  s += "    " + main + " \"$@\"\n";
  s += "elif (( ${+functions[compdef]} )); then\n";
  s += "    compdef " + main + " " + sh_quote(prog) + "\n";
  s += "else\n";
  s += "    print -ru2 -- " +
       sh_quote(prog + " completion: run compinit before loading this script") + "\n";
  s += "fi\n";
  return s;
}

}  // namespace cli
