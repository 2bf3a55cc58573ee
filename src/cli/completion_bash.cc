// The bash script. It reads COMP_WORDS/COMP_CWORD itself rather than using
// bash-completion's helpers, so it works whether or not those are loaded.
// Bash has no column for descriptions: they are shown as "name  (text)" only
// when bash lists the candidates, never when it inserts one.

#include <algorithm>
#include <string>

#include "cli/completion_shells.h"

namespace cli {
namespace {

// Renders a bash array literal with every item quoted, so spaces in a description do not split it.
// No items give "()", which also clears what the array held before.
std::string array(const std::vector<std::string>& items) {
  std::string s = "(";
  for (std::size_t i = 0; i < items.size(); ++i) s += (i ? " " : "") + sh_quote(items[i]);
  return s + ")";
}

}  // namespace

std::string bash_completion(const CompletionTree& tree, bool descriptions) {
  const std::string& prog = tree.program;
  // Helper functions start with two underscores and the completer itself with one, so the two
  // kinds cannot collide.
  const std::string fn = "__" + tree.identifier;
  std::string s;
  s += "# bash completion for " + prog + "\n";
  s += "#\n";
  s += "# Load it in the current shell with (the first line printed is the banner):\n";
  s += "#   source <(" + prog + " completion bash | tail -n +2)\n";
  s += "# or for every session, save it as\n";
  s += "#   /etc/bash_completion.d/" + prog + "\n";
  s += "# The candidates are written into this script; it never runs " + prog + ".\n\n";

  s += sh_lookup_functions(tree, fn, "");

  // The candidates of one node, into the caller's arrays.
  s += fn + "_candidates() {\n";
  // $1 is a node number, the node's index in tree.nodes. The walk in the script uses the same
  // numbers and starts from 0.
  s += "    case $1 in\n";
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    const CompletionNode& node = tree.nodes[i];
    std::vector<std::string> cmds, cmd_descs, flags, flag_descs;
    for (std::size_t c : node.children) {
      cmds.push_back(tree.nodes[c].name);
      cmd_descs.push_back(tree.nodes[c].description);
    }
    // The description is pushed once per spelling of the flag, so flags and flag_descs stay
    // parallel and one index k serves both later.
    for (const CompletionFlag& f : node.flags)
      for (const std::string& w : flag_words(f)) {
        flags.push_back(w);
        flag_descs.push_back(f.description);
      }
    s += "        " + std::to_string(i) + ")\n";
    s += "            cmds=" + array(cmds) + "\n";
    // Without descriptions these arrays are not assigned; the script then reads
    // `${pool_descs[k]-}`, which yields an empty text for an unset element.
    if (descriptions) s += "            cmd_descs=" + array(cmd_descs) + "\n";
    s += "            flags=" + array(flags) + "\n";
    if (descriptions) s += "            flag_descs=" + array(flag_descs) + "\n";
    s += "            ;;\n";
  }
  s += "    esac\n";
  s += "}\n\n";

  // -1 equals no node number, so in a tree without a help command the script never enters its
  // in_help mode.
  std::string help = tree.help ? std::to_string(*tree.help) : "-1";
  // In the walk, node is the command reached and topic the one named after "help". For `permitctl
  // help license c`, node stops at help and topic moves to license, so the sub-commands of license
  // are offered but the flags of help. Since each _candidates call overwrites all the arrays, the
  // flags of help are saved before the call for the topic and put back after it.
  s += "_" + tree.identifier + "() {\n";
  // Rejoining example: COMP_WORDS of `permitctl --state=act` is permitctl, --state, =, act. At "="
  // two words are held and the last is a flag without "=", so it becomes "--state=" and glue is
  // set; "act" is then appended, giving "--state=act". The test n > 1 keeps an "=" from being
  // joined to the program name. The loop stops at COMP_CWORD, so the last rebuilt word is the one
  // being completed, and cword has to be counted anew because joining shortens the list.
  s += R"(    # Put back the "--flag=value" words that COMP_WORDBREAKS split at "=".
    local -a words=()
    local k t glue=0 n
    for (( k = 0; k <= COMP_CWORD; k++ )); do
        t=${COMP_WORDS[k]-}
        n=${#words[@]}
        if (( glue )); then
            words[n-1]+=$t
            glue=0
        elif [[ $t == = ]] && (( n > 1 )) && [[ ${words[n-1]} == -?* && ${words[n-1]} != *=* ]]; then
            words[n-1]+==
            glue=1
        else
            words+=("$t")
        fi
    done
    local cword=$(( ${#words[@]} - 1 ))
    local cur=${words[cword]}

    # Walk the command path typed so far. Flags may stand between the words;
    # a word that names no sub-command ends the walk. After "help" the words
    # name a command path again.
    local node=0 topic=0 in_help=0 stopped=0 expect_value=0 w REPLY value_flag=
    for (( k = 1; k < cword; k++ )); do
        w=${words[k]}
        if (( expect_value )); then
            expect_value=0
        elif [[ $w == -- ]]; then
            COMPREPLY=()
            return 0
        elif [[ $w == -?* ]]; then
            if [[ $w != *=* ]] && )" +
       fn + R"(_takes_value "$node" "$w"; then
                expect_value=1
                value_flag=$w
            fi
        elif (( ! stopped )); then
            if (( in_help )); then
                )" +
       fn + R"(_child "$topic" "$w"
                if [[ -n $REPLY ]]; then topic=$REPLY; else stopped=1; fi
            else
                )" +
       fn + R"(_child "$node" "$w"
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

    # A flag's value: the values its help lists, or else file names, which
    # readline completes. After "--flag=" bash replaces only what follows
    # the "=", so the values are offered bare.
    local value_cur=$cur
    if (( ! expect_value )) && [[ $cur == -?*=* ]] && )" +
       fn + R"(_takes_value "$node" "${cur%%=*}"; then
        expect_value=1
        value_flag=${cur%%=*}
        value_cur=${cur#*=}
    fi
    if (( expect_value )); then
        local -a values=()
        COMPREPLY=()
        if )" +
       fn + R"(_values "$node" "$value_flag"; then
            for t in "${values[@]}"; do
                if [[ $t == "$value_cur"* ]]; then COMPREPLY+=("$t"); fi
            done
        else
            compopt -o default 2>/dev/null
        fi
        return 0
    fi
    if [[ $cur == -?*=* ]]; then
        COMPREPLY=()
        return 0
    fi

    local -a cmds=() cmd_descs=() flags=() flag_descs=() pool=() pool_descs=()
    )" +
       fn + R"(_candidates "$node"
    if (( in_help )); then
        local -a help_flags=("${flags[@]}") help_flag_descs=("${flag_descs[@]}")
        )" +
       fn + R"(_candidates "$topic"
        flags=("${help_flags[@]}")
        flag_descs=("${help_flag_descs[@]}")
    fi
    if (( stopped )); then cmds=(); fi
    if [[ $cur == -* ]] || (( ${#cmds[@]} == 0 )); then
        pool=("${flags[@]}")
        pool_descs=("${flag_descs[@]}")
    else
        pool=("${cmds[@]}")
        pool_descs=("${cmd_descs[@]}")
    fi

    local -a names=() descs=()
    for (( k = 0; k < ${#pool[@]}; k++ )); do
        if [[ ${pool[k]} == "$cur"* ]]; then
            names+=("${pool[k]}")
            descs+=("${pool_descs[k]-}")
        fi
    done
)";
  // COMP_TYPE holds a character code: 63 is "?", 33 is "!" and 64 is "@". Names are padded to the
  // longest match, so "get" beside "delete" is widened to 6 columns before the two spaces and the
  // bracketed text. A single match is left bare, since bash would insert it as it is.
  if (descriptions) {
    s += R"(
    # Descriptions only when bash lists the candidates (COMP_TYPE "?", "!" or
    # "@"): when it inserts one, the text would be inserted with it.
    case ${COMP_TYPE-} in
    63|33|64)
        if (( ${#names[@]} > 1 )); then
            local width=0 entry
            for t in "${names[@]}"; do
                if (( ${#t} > width )); then width=${#t}; fi
            done
            for (( k = 0; k < ${#names[@]}; k++ )); do
                if [[ -n ${descs[k]} ]]; then
                    printf -v entry '%-*s  (%s)' "$width" "${names[k]}" "${descs[k]}"
                    names[k]=$entry
                fi
            done
        fi
        ;;
    esac
)";
  }
  // names holds just the candidates that begin with the current word; bash does not filter the
  // results of a completion function, so the loop above has to.
  s += "    COMPREPLY=(\"${names[@]}\")\n";
  s += "    return 0\n";
  s += "}\n\n";
  // Binds the completer to the program name. It must follow the function's name as written above,
  // both being made from tree.identifier.
  s += "complete -F _" + tree.identifier + " " + sh_quote(prog) + "\n";
  return s;
}

}  // namespace cli
