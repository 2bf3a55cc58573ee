// The fish script: one `complete` line per candidate, each guarded by a
// condition on the words typed so far, worked out by a function that walks
// the command path the way the program does.

#include <string>

#include "cli/completion_shells.h"

namespace cli {
namespace {

// A single-quoted fish string: only backslash and quote are special inside.
std::string fish_quote(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    // The text it's becomes 'it\'s', and a single backslash is written as two.
    if (c == '\\' || c == '\'') q += '\\';
    q += c;
  }
  return q + "'";
}

// `complete -a` expands its argument again when it completes, so a name is
// written there as a double-quoted fish word (in which only $, \ and " are
// special), and that word is quoted once more for the script.
std::string double_quoted(std::string_view name) {
  // The name a$b becomes "a\$b" here, and fish_quote then turns it into '"a\\$b"'. Reading the
  // script removes the outer layer and the later expansion the inner one, which leaves a$b again.
  std::string w = "\"";
  for (char c : name) {
    if (c == '\\' || c == '"' || c == '$') w += '\\';
    w += c;
  }
  return w + "\"";
}

std::string argument(std::string_view name) { return fish_quote(double_quoted(name)); }

// A flag's values for `complete -a`, which splits the expanded argument
// into words.
std::string values_argument(const std::vector<std::string>& values) {
  std::string words;
  // Values active and expired give '"active" "expired"': one argument in the script, two words
  // once `complete -a` expands it. The separator depends on words being empty, which holds for the
  // first value alone, as even an empty value adds two quotes.
  for (const std::string& v : values) words += (words.empty() ? "" : " ") + double_quoted(v);
  return fish_quote(words);
}

}  // namespace

std::string fish_completion(const CompletionTree& tree, bool descriptions) {
  const std::string& prog = tree.program;
  const std::string fn = "__" + tree.identifier;
  // Common start of every `complete` line, binding it to the program.
  const std::string complete = "complete -c " + fish_quote(prog);
  std::string s;
  s += "# fish completion for " + prog + "\n";
  s += "#\n";
  s += "# Load it in the current shell with (the first line printed is the banner):\n";
  s += "#   " + prog + " completion fish | tail -n +2 | source\n";
  s += "# or for every session, save it as\n";
  s += "#   ~/.config/fish/completions/" + prog + ".fish\n";
  s += "# The candidates are written into this script; it never runs " + prog + ".\n\n";

  s += "function " + fn + "_child --argument-names node word\n";
  // keys and children are parallel lists. If node 0 has a child "license" with index 1, the key '0
  // license' stands at the same position as the child 1.
  s += "    set -l keys";
  for (std::size_t i = 0; i < tree.nodes.size(); ++i)
    for (std::size_t c : tree.nodes[i].children)
      s += " " + fish_quote(std::to_string(i) + " " + tree.nodes[c].name);
  s += "\n    set -l children";
  // Must run over nodes and children in the same order as the loop for keys, or a word would lead
  // to the wrong command.
  for (std::size_t i = 0; i < tree.nodes.size(); ++i)
    for (std::size_t c : tree.nodes[i].children) s += " " + std::to_string(c);
  s += "\n";
  // `contains -i` prints the position counted from 1, as fish indexes its lists. `set` passes on
  // the failure of the substitution, so an unknown word skips the block and the function prints
  // nothing, which the walk takes as the end of the command path.
  s += "    if set -l i (contains -i -- \"$node $word\" $keys)\n";
  s += "        echo $children[$i]\n";
  s += "    end\n";
  s += "end\n\n";

  s += "function " + fn + "_takes_value --argument-names node word\n";
  // The exit status of `contains` is the function's answer. Each spelling of a flag has its own
  // key, tied to the node that defines it, so the same flag name may take a value under one
  // command and not under another.
  s += "    contains -- \"$node $word\"";
  for (std::size_t i = 0; i < tree.nodes.size(); ++i)
    for (const CompletionFlag& f : tree.nodes[i].flags)
      if (f.takes_value)
        for (const std::string& w : flag_words(f))
          s += " " + fish_quote(std::to_string(i) + " " + w);
  s += "\nend\n\n";

  s += "function " + fn + "_lists_values --argument-names node word\n";
  s += "    contains -- \"$node $word\"";
  for (std::size_t i = 0; i < tree.nodes.size(); ++i)
    for (const CompletionFlag& f : tree.nodes[i].flags)
      if (f.takes_value && !f.values.empty())
        for (const std::string& w : flag_words(f))
          s += " " + fish_quote(std::to_string(i) + " " + w);
  s += "\nend\n\n";

  // No node has the number -1, so without a help command the comparison in the walk stays false.
  std::string help = tree.help ? std::to_string(*tree.help) : "-1";
  s += "# Prints \"value\" when the word being completed is the value of a flag\n";
  s += "# whose help lists none, \"choice\" and the command when its help lists\n";
  s += "# them, \"none\" after \"--\", and otherwise \"words\", the command whose\n";
  s += "# sub-commands are offered (\"-\" for none) and the command whose flags are\n";
  s += "# offered.\n";
  s += "function " + fn + "_state\n";
  // `commandline -opc` gives the words before the cursor without the one being completed, and the
  // first is dropped as the program name. With `permitctl help license ` typed, node becomes the
  // help command and topic the license command, so the result is "words", the number of license,
  // the number of help. printf puts each on its own line, and the callers' command substitution
  // splits them into $state[1] to $state[3]. A word that names no sub-command turns the second
  // into "-" but leaves the third, so flags are still offered.
  s += R"(    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l node 0
    set -l topic 0
    set -l in_help 0
    set -l stopped 0
    set -l expect_value 0
    set -l value_flag
    # Flags may stand between the words; a word that names no sub-command
    # ends the walk. After "help" the words name a command path again.
    for w in $tokens
        if test $expect_value = 1
            set expect_value 0
        else if test "$w" = --
            echo none
            return
        else if string match -q -- '-?*' "$w"
            if not string match -q -- '*=*' "$w"; and )" +
       fn + R"(_takes_value $node "$w"
                set expect_value 1
                set value_flag $w
            end
        else if test $stopped = 0
            if test $in_help = 1
                set -l c ()" +
       fn + R"(_child $topic "$w")
                if test -n "$c"
                    set topic $c
                else
                    set stopped 1
                end
            else
                set -l c ()" +
       fn + R"(_child $node "$w")
                if test -n "$c"
                    set node $c
                    if test $node = )" +
       help + R"(
                        set in_help 1
                    end
                else
                    set stopped 1
                end
            end
        end
    end
    if test $expect_value = 1
        if )" +
       fn + R"(_lists_values $node $value_flag
            printf '%s\n' choice $node
        else
            echo value
        end
        return
    end
    set -l cmd_node $node
    if test $in_help = 1
        set cmd_node $topic
    end
    if test $stopped = 1
        set cmd_node -
    end
    printf '%s\n' words $cmd_node $node
end

)";
  s += "function " + fn + "_expects_value\n";
  s += "    set -l state (" + fn + "_state)\n";
  // True for a value without listed choices, which is where file names are wanted.
  s += "    test \"$state[1]\" = value\n";
  s += "end\n\n";
  s += "function " + fn + "_commands_of --argument-names node\n";
  s += "    set -l state (" + fn + "_state)\n";
  // The quotes matter: in the state "value" there is no second element, and "$state[2]" then
  // passes an empty argument instead of dropping out and breaking the `test` expression. The "-"
  // of a stopped walk equals no node number, so no sub-commands match.
  s += "    test \"$state[1]\" = words -a \"$state[2]\" = \"$node\"\n";
  s += "end\n\n";
  s += "function " + fn + "_flags_of --argument-names node\n";
  s += "    set -l state (" + fn + "_state)\n";
  // Compares the third element, the command actually reached, so after `help license` the flags
  // offered are those of help.
  s += "    test \"$state[1]\" = words -a \"$state[3]\" = \"$node\"\n";
  s += "end\n\n";
  s += "# A flag whose help lists its values is offered where the command's flags\n";
  s += "# are, and its values after it (fish matches them to the flag itself,\n";
  s += "# also in the form --flag=value).\n";
  s += "function " + fn + "_flag_or_choice_of --argument-names node\n";
  // A match here ends the function with success. Otherwise the second test covers the moment after
  // the flag, when the state is "choice" and not "words".
  s += "    " + fn + "_flags_of $node; and return\n";
  s += "    set -l state (" + fn + "_state)\n";
  s += "    test \"$state[1]\" = choice -a \"$state[2]\" = \"$node\"\n";
  s += "end\n\n";

  s += "# No file names, except as a flag's value.\n";
  s += complete + " -f\n";
  // -F turns file names back on against the general -f above, but just while the condition holds.
  s += complete + " -n " + fish_quote(fn + "_expects_value") + " -F\n";
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    const CompletionNode& node = tree.nodes[i];
    s += "\n";
    for (std::size_t c : node.children) {
      // The node number is baked into the condition, so a name shared by sub-commands of two
      // parents is offered under the right one.
      s += complete + " -n " + fish_quote(fn + "_commands_of " + std::to_string(i)) + " -a " +
           argument(tree.nodes[c].name);
      if (descriptions && !tree.nodes[c].description.empty())
        s += " -d " + fish_quote(tree.nodes[c].description);
      s += "\n";
    }
    for (const CompletionFlag& f : node.flags) {
      // A flag with listed values needs the wider condition: with _flags_of alone its line would
      // be off in the "choice" state, and the values would not be offered.
      const bool lists = f.takes_value && !f.values.empty();
      s += complete + " -n " +
           fish_quote(fn + (lists ? "_flag_or_choice_of " : "_flags_of ") + std::to_string(i));
      if (f.shorthand != 0) s += " -s " + fish_quote(std::string(1, f.shorthand));
      s += " -l " + fish_quote(f.name);
      if (lists) {
        // -x means a value is required and file names are not offered for it, so the listed values
        // stand alone.
        s += " -x -a " + values_argument(f.values);
      } else if (f.takes_value) {
        // -r marks the value as required without ruling out file names, which suits a flag that
        // lists no values.
        s += " -r";
      }
      if (descriptions && !f.description.empty()) s += " -d " + fish_quote(f.description);
      s += "\n";
    }
  }
  return s;
}

}  // namespace cli
