// The generated scripts loaded into real bash, zsh and fish, asked for
// completions the way each shell asks when TAB is pressed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/completion.h"
#include "cli/completion_test_shell.h"
#include "cli/completion_test_tree.h"
#include "support/temp_dir.h"

namespace cli {
namespace {

using testing::sh_quote;

// Calls the function the script registered with `complete -F`, with the
// variables bash sets for it. Words are split at "=" as the default
// COMP_WORDBREAKS does.
const char kBashHarness[] = R"(script=$1 type=$2
shift 2
if [[ -n ${WITH_HELPERS-} ]]; then
    source /usr/share/bash-completion/bash_completion
    declare -F _init_completion >/dev/null || { echo "bash-completion did not load" >&2; exit 5; }
fi
source "$script"
registered=$(complete -p permitctl) || exit 3
fn=${registered#*-F }
fn=${fn%% *}
for line in "$@"; do
    read -ra raw <<< "$line"
    [[ $line == *' ' ]] && raw+=('')
    COMP_WORDS=()
    for w in "${raw[@]}"; do
        if [[ $w == *=* ]]; then
            COMP_WORDS+=("${w%%=*}" "=")
            [[ -n ${w#*=} ]] && COMP_WORDS+=("${w#*=}")
        else
            COMP_WORDS+=("$w")
        fi
    done
    COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
    COMP_LINE=$line COMP_POINT=${#line} COMP_TYPE=$type COMP_KEY=9
    COMPREPLY=()
    "$fn" permitctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf '>>> %s\n' "$line"
    (( ${#COMPREPLY[@]} )) && printf '%s\n' "${COMPREPLY[@]}"
done
exit 0
)";

// Types each line into an interactive zsh in a pseudo-terminal and presses
// TAB. compadd, through which every candidate passes, is wrapped to print
// what it adds as <<name TAB display>>. TAB prints a mark when completion is
// over, and nothing more is typed before it: with keys still pending, zsh
// may cut a completion short.
const char kZshHarness[] = R"(zmodload zsh/zpty || exit 3
script=$1 how=$2
shift 2
zpty z zsh -f -i
zpty -w z 'PS1="" PROMPT2="" RPROMPT=""; unsetopt prompt_sp prompt_cr beep; bindkey -e'
if [[ $how == fpath ]]; then
  zpty -w z "fpath=(${(q)script:h} \$fpath); autoload -Uz compinit && compinit -u -D"
else
  zpty -w z 'autoload -Uz compinit && compinit -u -D'
  zpty -w z "source ${(q)script}"
fi
zpty -w z 'compadd() {
  if (( ${@[(I)-[ODA]]} )); then builtin compadd "$@"; return; fi
  local -a __m __d; local __i __tab=$'"'"'\t'"'"'
  builtin compadd -O __m "$@"
  if (( ${@[(I)-d]} )); then __d=("${(@P)${@[${@[(i)-d]}+1]}}"); fi
  for __i in {1..$#__m}; do print -r -- "<<${__m[__i]}${__d[__i]:+$__tab${__d[__i]}}>>"; done
  builtin compadd "$@"
}'
zpty -w z '__tab() { zle complete-word; print -rn -- "@@TAB""DONE"; }; zle -N __tab; bindkey "^I" __tab'
zpty -w z 'stty columns 300 2>/dev/null; COLUMNS=300'
zpty -w z 'zstyle ":completion:*" list-prompt ""; zstyle ":completion:*" menu no'
zpty -w z "print -r -- '@@'READY"
zpty -r z out '*@@READY*' || exit 4
for line in "$@"; do
  zpty -n -w z "$line"$'\t'
  zpty -r z out '*@@TABDONE*' || exit 4
  zpty -n -w z $'\C-u'
  zpty -w z "print -r -- '@@'END"
  zpty -r z rest '*@@END*' || exit 4
  print -r -- ">>> $line"
  print -r -- "${out//$'\r'/}"
done
zpty -d z
)";

const char kFishHarness[] = R"(source $argv[1]; or exit 3
for line in $argv[2..-1]
    echo ">>> $line"
    complete -C "$line"
end
)";

// bash alone and with bash-completion loaded; zsh with the script sourced
// and autoloaded from $fpath.
enum class Shell { Bash, BashWithHelpers, Zsh, ZshFromFpath, Fish };

std::string shell_program(Shell shell) {
  switch (shell) {
    case Shell::Bash:
    case Shell::BashWithHelpers: return "bash";
    case Shell::Zsh:
    case Shell::ZshFromFpath: return "zsh";
    case Shell::Fish: return "fish";
  }
  return "";
}

struct Candidate {
  std::string name;
  std::string description;
  bool operator==(const Candidate&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Candidate& c) {
  return os << "{" << c.name << " | " << c.description << "}";
}

using Results = std::map<std::string, std::vector<Candidate>>;

// One shell's answers, by the line typed. Each shell shows candidates in its
// own way; this takes them back apart into names and descriptions.
Results parse(Shell shell, const std::string& out) {
  Results results;
  std::vector<Candidate>* current = nullptr;
  std::istringstream in(out);
  std::string text;
  static const std::regex bash_listed(R"(^(\S+) +\((.*)\)$)");
  static const std::regex zsh_added(R"(<<([^\t>]*)(?:\t([^\n]*?))?>>)");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(">>> ", 0) == 0) {
      current = &results[line.substr(4)];
      continue;
    }
    if (current == nullptr || line.empty()) continue;
    std::smatch m;
    if (shell == Shell::Zsh || shell == Shell::ZshFromFpath) {
      for (std::sregex_iterator it(line.begin(), line.end(), zsh_added), end; it != end; ++it) {
        std::string name = (*it)[1], display = (*it)[2];
        if (name.empty()) continue;  // a description shared by several names
        auto dashes = display.find(" -- ");
        current->push_back({name, dashes == std::string::npos ? "" : display.substr(dashes + 4)});
      }
      // A failing script prints its error into the terminal.
      EXPECT_EQ(line.find("not found"), std::string::npos) << line;
      EXPECT_EQ(line.find("error"), std::string::npos) << line;
    } else if (shell == Shell::Fish) {
      auto tab = line.find('\t');
      current->push_back(
          {line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
    } else if (std::regex_match(line, m, bash_listed)) {
      current->push_back({m[1], m[2]});
    } else {
      current->push_back({line, ""});
    }
  }
  return results;
}

std::set<std::string> names(const std::vector<Candidate>& candidates) {
  std::set<std::string> s;
  for (const Candidate& c : candidates) s.insert(c.name);
  return s;
}

// A directory with the harnesses, a file to be offered where file names are
// due, and a `permitctl` on PATH that leaves a mark if a script runs it.
class ShellFixture {
 public:
  ShellFixture() {
    if (dir_.path().empty()) {
      ADD_FAILURE() << "no temporary directory";
      return;
    }
    dir_.write("harness.bash", kBashHarness);
    dir_.write("harness.zsh", kZshHarness);
    dir_.write("harness.fish", kFishHarness);
    dir_.write("somefile.txt", "");
    std::filesystem::create_directory(dir_ / "bin");
    auto stub = dir_.write("bin/permitctl", "#!/bin/sh\n: > " + sh_quote(dir_ / "called") + "\n");
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
  }

  // Asks `shell`, with `script` loaded, for the completions of each line.
  // bash is called as for a first TAB (COMP_TYPE 9) unless `comp_type` says
  // otherwise.
  Results complete(Shell shell, const std::string& script, const std::vector<std::string>& lines,
                   int comp_type = 9) {
    const std::string program = shell_program(shell);
    if (dir_.path().empty()) return {};
    std::filesystem::create_directories(dir_ / "fpath");
    // The completion system autoloads `_permitctl` from a directory in $fpath.
    auto script_file =
        dir_.write(shell == Shell::ZshFromFpath ? "fpath/_permitctl" : "script." + program, script);
    std::string dir = sh_quote(dir_.path());
    std::string cmd = "cd " + dir + " && PATH=" + sh_quote(dir_ / "bin") + ":\"$PATH\"" +
                      " XDG_CONFIG_HOME=" + dir + " XDG_DATA_HOME=" + dir +
                      (shell == Shell::BashWithHelpers ? " WITH_HELPERS=1" : "") + " timeout 60 ";
    switch (shell) {
      case Shell::Bash:
      case Shell::BashWithHelpers:
        cmd += "bash --norc --noprofile harness.bash " + sh_quote(script_file) + " " +
               std::to_string(comp_type);
        break;
      case Shell::Zsh:
      case Shell::ZshFromFpath:
        cmd += "zsh -f harness.zsh " + sh_quote(script_file) +
               (shell == Shell::ZshFromFpath ? " fpath" : " source");
        break;
      case Shell::Fish: cmd += "fish --no-config harness.fish " + sh_quote(script_file); break;
    }
    for (const std::string& line : lines) cmd += " " + sh_quote(line);
    const std::string err_file = dir_ / "stderr";
    testing::Ran ran = testing::run("{ " + cmd + " 2>" + sh_quote(err_file) + "; }", false);
    std::string err;
    std::getline(std::ifstream(err_file), err, '\0');
    EXPECT_EQ(ran.status, 0) << program << " failed:\n" << ran.out << err;
    EXPECT_EQ(err, "") << program;
    Results results = parse(shell, ran.out);
    for (const std::string& line : lines)
      EXPECT_EQ(results.count(line), 1u) << program << " skipped " << line;
    return results;
  }

  bool program_was_run() const { return std::filesystem::exists(dir_ / "called"); }

 private:
  ::TempDir dir_{"completion"};
};

struct Case {
  std::string line;  // what is typed before TAB
  std::set<std::string> want;
  std::set<std::string> unwanted;
  bool files = false;  // file names are offered (zsh and fish show it; bash leaves it to readline)
};

const Case kCases[] = {
    {"permitctl lic", {"license"}, {"user", "help", "completion"}},
    {"permitctl ", {"completion", "help", "license", "user"}, {"--help"}},
    {"permitctl user lo", {"login", "logout"}, {"user"}},
    {"permitctl license list --pa", {"--page", "--pageSize"}, {"--app", "list"}},
    // A flag's value: no commands, no flags.
    {"permitctl license list --page ",
     {},
     {"list", "license", "user", "--page", "--pageSize", "--app"},
     true},
    {"permitctl license list --page 2 --a", {"--app"}, {}},
    {"permitctl license list --page=2 --a", {"--app"}, {}},
    // A boolean flag takes no value: the next word is a command again.
    {"permitctl license -h l", {"list"}, {}},
    // After help, the words name a command path.
    {"permitctl help lic", {"license"}, {}},
    {"permitctl help license ", {"list"}, {"login", "logout", "license"}},
    // A word that names no sub-command ends the walk.
    {"permitctl user bogus -", {"--help", "-h"}, {"login", "logout"}},
    {"permitctl completion bash --no", {"--no-descriptions"}, {}},
    {"permitctl license list -- ", {}, {"--page", "--help", "list"}},
    // A flag whose help lists its values offers them, and no file names.
    {"permitctl license list --app ",
     {"tarvo", "morvane", testing::kOddApp},
     {"somefile.txt", "--page", "list"}},
    {"permitctl license list --app t", {"tarvo"}, {"morvane", "somefile.txt"}},
    {"permitctl license list --app=m", {"morvane"}, {"tarvo", "somefile.txt"}},
    {"permitctl license list --page 2 --app mo", {"morvane"}, {"tarvo"}},
    {"permitctl license list --app tarvo --pa", {"--page", "--pageSize"}, {"tarvo"}},
};

// fish gives a value typed as "--flag=value" back whole; the other shells
// give back what follows the "=", which is what they replace.
std::set<std::string> values_only(const std::string& line, std::set<std::string> got) {
  std::string last = line.substr(line.rfind(' ') + 1);
  auto eq = last.find('=');
  if (last.rfind("--", 0) != 0 || eq == std::string::npos) return got;
  std::set<std::string> bare;
  for (const std::string& g : got)
    bare.insert(g.rfind(last.substr(0, eq + 1), 0) == 0 ? g.substr(eq + 1) : g);
  return bare;
}

class RealShellTest : public ::testing::TestWithParam<Shell> {
 protected:
  void SetUp() override {
    if (!testing::have_program(shell_program(GetParam())))
      GTEST_SKIP() << shell_program(GetParam()) << " is missing";
  }
};

TEST_P(RealShellTest, CompletesCommandPathsAndFlags) {
  auto root = testing::completion_test_tree();
  ShellFixture fixture;
  std::vector<std::string> lines;
  for (const Case& c : kCases) lines.push_back(c.line);
  Results results = fixture.complete(
      GetParam(), completion_script(*root, shell_program(GetParam()), true), lines);

  for (const Case& c : kCases) {
    std::set<std::string> got = values_only(c.line, names(results[c.line]));
    for (const std::string& w : c.want)
      EXPECT_TRUE(got.count(w)) << "'" << c.line << "' lacks " << w;
    for (const std::string& u : c.unwanted)
      EXPECT_FALSE(got.count(u)) << "'" << c.line << "' offers " << u;
    if (c.files && shell_program(GetParam()) != "bash") {
      EXPECT_TRUE(got.count("somefile.txt")) << "'" << c.line << "' offers no file names";
    }
    if (c.want.empty() && !c.files) {
      EXPECT_TRUE(got.empty()) << "'" << c.line << "' offers " << *got.begin();
    }
  }
  EXPECT_EQ(names(results["permitctl lic"]), std::set<std::string>{"license"});
  EXPECT_FALSE(fixture.program_was_run());
}

class RealShellDescriptionsTest : public RealShellTest {};

TEST_P(RealShellDescriptionsTest, AsWrittenOrNone) {
  auto root = testing::completion_test_tree();
  ShellFixture fixture;
  const std::string line = "permitctl user ";
  // bash shows descriptions only when it lists (COMP_TYPE "?").
  int listing = 63;
  const std::string shell = shell_program(GetParam());

  Results with =
      fixture.complete(GetParam(), completion_script(*root, shell, true), {line}, listing);
  EXPECT_EQ(with[line], (std::vector<Candidate>{{"login", testing::kLoginDescription},
                                                {"logout", "Logout current user"}}));

  Results without =
      fixture.complete(GetParam(), completion_script(*root, shell, false), {line}, listing);
  EXPECT_EQ(without[line], (std::vector<Candidate>{{"login", ""}, {"logout", ""}}));
  EXPECT_FALSE(fixture.program_was_run());
}

std::string shell_test_name(const ::testing::TestParamInfo<Shell>& info) {
  switch (info.param) {
    case Shell::Bash: return "Bash";
    case Shell::BashWithHelpers: return "BashWithBashCompletion";
    case Shell::Zsh: return "Zsh";
    case Shell::ZshFromFpath: return "ZshFromFpath";
    case Shell::Fish: return "Fish";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Shells, RealShellTest,
                         ::testing::Values(Shell::Bash, Shell::BashWithHelpers, Shell::Zsh,
                                           Shell::ZshFromFpath, Shell::Fish),
                         shell_test_name);
INSTANTIATE_TEST_SUITE_P(Shells, RealShellDescriptionsTest,
                         ::testing::Values(Shell::Bash, Shell::BashWithHelpers, Shell::Zsh,
                                           Shell::Fish),
                         shell_test_name);

// bash inserts whatever it is given as the only candidate, so a lone
// candidate must come without its description even when bash lists.
TEST(RealShellBash, LoneCandidateHasNoDescription) {
  if (!testing::have_program("bash")) GTEST_SKIP() << "bash is missing";
  auto root = testing::completion_test_tree();
  ShellFixture fixture;
  Results results =
      fixture.complete(Shell::Bash, completion_script(*root, "bash", true), {"permitctl lic"}, 63);
  EXPECT_EQ(results["permitctl lic"], (std::vector<Candidate>{{"license", ""}}));
}

}  // namespace
}  // namespace cli
