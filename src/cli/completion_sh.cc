/*
 * Builds the shell text that lets a generated bash or zsh script look things up in the command
 * tree without running the program. Each lookup is a function holding one case statement over
 * "NODE WORD", where NODE is the index of a node in tree.nodes, so the caller walks the tree by
 * feeding the REPLY of one call into the next.
 */
#include "cli/completion_shells.h"

namespace cli {

std::string sh_quote(std::string_view s) {
  // A quote inside closes, escapes and reopens.
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      // So it's becomes 'it'\''s', and an empty string becomes ''.
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

std::string sh_lookup_functions(const CompletionTree& tree, const std::string& fn,
                                std::string_view open) {
  const std::string pre = "        " + std::string(open);
  std::string s;
  // Sub-command lookup: node and word to the child's node, in REPLY.
  s += fn + "_child() {\n";
  s += "    case \"$1 $2\" in\n";
  // Node index and name are quoted as one pattern, so glob characters in a name match only
  // themselves.
  for (std::size_t i = 0; i < tree.nodes.size(); ++i)
    for (std::size_t c : tree.nodes[i].children)
      s += pre + sh_quote(std::to_string(i) + " " + tree.nodes[c].name) +
           ") REPLY=" + std::to_string(c) + " ;;\n";
  // Must stay the last arm, since the first match wins; it clears a REPLY left by an earlier call.
  s += pre + "*) REPLY= ;;\n";
  s += "    esac\n";
  s += "}\n\n";

  // Whether a flag of a node reads the next word as its value.
  s += fn + "_takes_value() {\n";
  s += "    case \"$1 $2\" in\n";
  for (std::size_t i = 0; i < tree.nodes.size(); ++i)
    for (const CompletionFlag& f : tree.nodes[i].flags)
      if (f.takes_value)
        for (const std::string& w : flag_words(f)) {
          s += pre;
          s += sh_quote(std::to_string(i) + " " + w);
          s += ") return 0 ;;\n";
        }
  s += "    esac\n";
  s += "    return 1\n";
  s += "}\n\n";

  s += fn + "_values() {\n";
  s += "    case \"$1 $2\" in\n";
  for (std::size_t i = 0; i < tree.nodes.size(); ++i)
    for (const CompletionFlag& f : tree.nodes[i].flags)
      if (f.takes_value && !f.values.empty()) {
        // Each value is quoted on its own, so one with spaces stays one array element. On failure
        // the function leaves the caller's array as it was.
        std::string list = "values=(";
        for (std::size_t v = 0; v < f.values.size(); ++v)
          list += (v ? " " : "") + sh_quote(f.values[v]);
        list += ")";
        for (const std::string& w : flag_words(f)) {
          s += pre;
          s += sh_quote(std::to_string(i) + " " + w);
          s += ") ";
          s += list;
          s += "; return 0 ;;\n";
        }
      }
  s += "    esac\n";
  s += "    return 1\n";
  s += "}\n\n";
  return s;
}

}  // namespace cli
