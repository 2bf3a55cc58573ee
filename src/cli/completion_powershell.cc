// The PowerShell script: a native argument completer whose data is written
// into the script block, giving back CompletionResult objects. When it gives
// back nothing (a flag's value), PowerShell offers paths on its own.

#include <string>

#include "cli/completion_shells.h"

namespace cli {
namespace {

// A single-quoted PowerShell string: a quote is doubled. PowerShell also
// takes the typographic single quotes U+2018..U+201B as quotes, so those are
// doubled as well.
std::string powershell_quote(std::string_view s) {
  // The text it's becomes 'it''s'; backslashes and dollar signs need no escape in such a string.
  std::string q = "'";
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\'') {
      q += "''";
    } else if (i + 2 < s.size() && s[i] == '\xE2' && s[i + 1] == '\x80' && s[i + 2] >= '\x98' &&
               s[i + 2] <= '\x9B') {
      // These typographic quotes are three bytes in UTF-8, E2 80 98 to E2 80 9B, so the whole
      // sequence is written twice; doubling single bytes would break the character. Three bytes
      // must be left for the match, and a cut-off sequence at the end is copied as it is.
      q += s.substr(i, 3);
      q += s.substr(i, 3);
      // With the loop's own step this passes all three bytes.
      i += 2;
    } else {
      q += s[i];
    }
  }
  return q + "'";
}

}  // namespace

std::string powershell_completion(const CompletionTree& tree, bool descriptions) {
  const std::string& prog = tree.program;
  std::string s;
  s += "# powershell completion for " + prog + "\n";
  s += "#\n";
  s += "# Load it in the current session with (the first line printed is the banner):\n";
  s += "#   " + prog +
       " completion powershell | Select-Object -Skip 1 | Out-String | Invoke-Expression\n";
  s += "# or for every session, add that line to your $PROFILE.\n";
  s += "# The candidates are written into this script; it never runs " + prog + ".\n\n";

  s += "Register-ArgumentCompleter -Native -CommandName " + powershell_quote(prog) +
       " -ScriptBlock {\n";
  // PowerShell passes these three to a native completer by position, so their order is fixed.
  s += "    param($wordToComplete, $commandAst, $cursorPosition)\n\n";

  s += "    # Sub-commands by \"<node> <name>\"; names are matched exactly, as the program does.\n";
  // A plain @{} table ignores case in its keys. The ordinal comparer keeps -a and -A apart, and
  // makes the lookup as strict as the walk needs.
  s += "    $children = [hashtable]::new([System.StringComparer]::Ordinal)\n";
  // If node 0 has a child "license" with index 1, this writes $children['0 license'] = 1. The walk
  // builds the same key from the current node and the typed word.
  for (std::size_t i = 0; i < tree.nodes.size(); ++i)
    for (std::size_t c : tree.nodes[i].children)
      s += "    $children[" + powershell_quote(std::to_string(i) + " " + tree.nodes[c].name) +
           "] = " + std::to_string(c) + "\n";
  s += "    # Flags that read the next word as their value.\n";
  s += "    $valueFlags = [hashtable]::new([System.StringComparer]::Ordinal)\n";
  // Every spelling of the flag gets a key, since the walk looks the word up just as it was typed.
  for (std::size_t i = 0; i < tree.nodes.size(); ++i)
    for (const CompletionFlag& f : tree.nodes[i].flags)
      if (f.takes_value)
        for (const std::string& w : flag_words(f))
          s += "    $valueFlags[" + powershell_quote(std::to_string(i) + " " + w) + "] = $true\n";

  s += "    # The values a flag's help lists, offered as its value.\n";
  s += "    $values = [hashtable]::new([System.StringComparer]::Ordinal)\n";
  for (std::size_t i = 0; i < tree.nodes.size(); ++i)
    for (const CompletionFlag& f : tree.nodes[i].flags)
      if (f.takes_value && !f.values.empty()) {
        // @( ) keeps the list an array even with a single value, so two values come out as
        // @('active', 'expired').
        std::string list = "@(";
        for (std::size_t v = 0; v < f.values.size(); ++v)
          list += (v ? ", " : "") + powershell_quote(f.values[v]);
        list += ")";
        // All spellings of the flag share the list, so the values are found whichever form was
        // typed.
        for (const std::string& w : flag_words(f)) {
          s += "    $values[";
          s += powershell_quote(std::to_string(i) + " " + w);
          s += "] = ";
          s += list;
          s += "\n";
        }
      }

  // Commands and flags go into one table, told apart by Flag and tied to their command by Node.
  // With descriptions off, the text is written as an empty string, and the script shows the name
  // as the tool tip instead.
  auto candidate = [&](std::size_t node, bool flag, const std::string& name,
                       const std::string& description) {
    return "        [pscustomobject]@{ Node = " + std::to_string(node) +
           "; Flag = " + (flag ? "$true" : "$false") + "; Name = " + powershell_quote(name) +
           "; Description = " + powershell_quote(descriptions ? description : "") + " }\n";
  };
  s += "    $candidates = @(\n";
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    // The script filters this table but does not sort it, so candidates are handed to PowerShell
    // in tree order, each node's sub-commands before its flags.
    for (std::size_t c : tree.nodes[i].children)
      s += candidate(i, false, tree.nodes[c].name, tree.nodes[c].description);
    for (const CompletionFlag& f : tree.nodes[i].flags)
      for (const std::string& w : flag_words(f)) s += candidate(i, true, w, f.description);
  }
  s += "    )\n";
  // Once the walk reaches this node, further words move $topic while $node stays at help;
  // sub-commands are then taken from $topic and flags from $node. Without a help command, -1
  // matches no node.
  s += "    $helpNode = " + (tree.help ? std::to_string(*tree.help) : std::string("-1")) + "\n\n";

  // The raw string has the delimiter ps because the script itself contains a parenthesis followed
  // by a quote, which would end a plain one. Only elements that end before the cursor count as
  // finished words; one that touches it is the word being completed. For `--state=ac` the pattern
  // splits off $lead "--state=" and $valuePrefix "ac", so the value active is inserted as
  // "--state=active" and listed as "active". The @( ) around the filtered commands makes Count
  // reliable for none or one, and a count of 0 switches the offer to flags.
  s += R"ps(    # The words before the one being completed, less the program name.
    $words = @($commandAst.CommandElements |
        Where-Object { $_.Extent.EndOffset -lt $cursorPosition } |
        ForEach-Object { $_.Extent.Text } |
        Select-Object -Skip 1)
    $current = "$wordToComplete"

    # Walk the command path typed so far. Flags may stand between the words;
    # a word that names no sub-command ends the walk. After "help" the words
    # name a command path again.
    $node = 0
    $topic = 0
    $inHelp = $false
    $stopped = $false
    $expectValue = $false
    $valueFlag = ''
    foreach ($w in $words) {
        if ($expectValue) {
            $expectValue = $false
        } elseif ($w -ceq '--') {
            return
        } elseif ($w.Length -gt 1 -and $w.StartsWith('-')) {
            if (-not $w.Contains('=') -and $valueFlags.ContainsKey("$node $w")) {
                $expectValue = $true
                $valueFlag = $w
            }
        } elseif (-not $stopped) {
            $from = if ($inHelp) { $topic } else { $node }
            $key = "$from $w"
            if (-not $children.ContainsKey($key)) {
                $stopped = $true
            } elseif ($inHelp) {
                $topic = $children[$key]
            } else {
                $node = $children[$key]
                if ($node -eq $helpNode) { $inHelp = $true }
            }
        }
    }
    # A flag's value: the values its help lists; otherwise nothing, so that
    # PowerShell offers paths. In the form --flag=value the whole word is
    # replaced, so the flag is given back with the value.
    $valuePrefix = $current
    $lead = ''
    if (-not $expectValue -and $current -match '^(-[^=]+)=(.*)$') {
        if (-not $valueFlags.ContainsKey("$node $($Matches[1])")) {
            return
        }
        $expectValue = $true
        $valueFlag = $Matches[1]
        $lead = "$($Matches[1])="
        $valuePrefix = $Matches[2]
    }
    if ($expectValue) {
        if ($values.ContainsKey("$node $valueFlag")) {
            foreach ($v in $values["$node $valueFlag"]) {
                if ($v.StartsWith($valuePrefix, [System.StringComparison]::Ordinal)) {
                    [System.Management.Automation.CompletionResult]::new("$lead$v", $v, 'ParameterValue', $v)
                }
            }
        }
        return
    }

    $cmdNode = if ($inHelp) { $topic } else { $node }
    $commands = @()
    if (-not $stopped) {
        $commands = @($candidates | Where-Object { -not $_.Flag -and $_.Node -eq $cmdNode })
    }
    $pool = $commands
    if ($current.StartsWith('-') -or $commands.Count -eq 0) {
        $pool = @($candidates | Where-Object { $_.Flag -and $_.Node -eq $node })
    }
    foreach ($c in $pool) {
        if ($c.Name.StartsWith($current, [System.StringComparison]::Ordinal)) {
            $type = if ($c.Flag) { 'ParameterName' } else { 'ParameterValue' }
            # A tool tip may not be empty.
            $tip = if ($c.Description) { $c.Description } else { $c.Name }
            [System.Management.Automation.CompletionResult]::new($c.Name, $c.Name, $type, $tip)
        }
    }
}
)ps";
  return s;
}

}  // namespace cli
