/*
 * Renders the manual page as one string of roff, section by section, in the order man_page appends
 * them. COMMANDS comes from a recursive walk of the command tree; the other sections are mostly
 * fixed prose with names and paths from ManPageInfo set in. Text from the tree passes through the
 * roff helpers, while literals here carry their own escapes and macros. Since a macro counts only
 * at the start of a line, each piece has to end its line before the next one begins with a dot.
 * The fixed prose describes the program's behaviour and does not follow it by itself.
 */
#include "gendocs/man_page.h"

#include <algorithm>

#include "gendocs/roff.h"
#include "util/quote.h"

namespace gendocs {
namespace {

// The framework's -h/--help: documented once for every command, not in the
// flag list of each.
bool is_help_flag(const cli::Flag& f) { return f.name == "help" && f.shorthand == 'h'; }

// The empty name for Bool tells flag_entry to print no type, as such a flag can stand without a
// value.
const char* type_name(cli::FlagKind kind) {
  switch (kind) {
    case cli::FlagKind::String: return "string";
    case cli::FlagKind::Int32: return "int32";
    case cli::FlagKind::Uint64: return "uint";
    case cli::FlagKind::Bool: return "";
  }
  return "";
}

// The default as help shows it: only when it is not the type's zero value.
std::string default_note(const cli::Flag& f) {
  // An Int32 flag with default text `20` gives ` (default 20)`, one with `0` gives nothing.
  // Strings are quoted, so a default with spaces in it stays readable as one value.
  const std::string& d = f.default_text;
  switch (f.kind) {
    case cli::FlagKind::String: return d.empty() ? "" : " (default " + quote(d) + ")";
    case cli::FlagKind::Int32:
    case cli::FlagKind::Uint64: return d.empty() || d == "0" ? "" : " (default " + d + ")";
    case cli::FlagKind::Bool: return d.empty() || d == "false" ? "" : " (default " + d + ")";
  }
  return "";
}

// Sorts pointers and leaves the tree as it is. The pointers belong to `cmd`, so the result must
// not outlive it.
std::vector<const cli::Command*> sorted_children(const cli::Command& cmd) {
  std::vector<const cli::Command*> out;
  for (const auto& c : cmd.children) out.push_back(c.get());
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->name < b->name; });
  return out;
}

// Takes plain text and escapes it, so don't pass in text that already holds roff escapes. The
// closing `\fR` returns to roman, not to the font before, so these two cannot be nested.
std::string bold(std::string_view text) { return "\\fB" + roff_text(text) + "\\fR"; }
std::string italic(std::string_view text) { return "\\fI" + roff_text(text) + "\\fR"; }

std::string flag_entry(const cli::Flag& f) {
  // .TP takes the next input line as the tag, so shorthand, name and type must all stay on one
  // line. A flag `page` of kind Int32 without a shorthand gives `\fB\-\-page\fR \fIint32\fR`. The
  // escaped dashes come out as real minus signs, which readers can search for and copy.
  std::string tag = "\\fB";
  if (f.shorthand != 0) tag += "\\-" + roff_text(std::string(1, f.shorthand)) + "\\fR, \\fB";
  tag += "\\-\\-" + roff_text(f.name) + "\\fR";
  if (const char* type = type_name(f.kind); *type != '\0') tag += " " + italic(type);
  std::string text = std::string(f.usage) + default_note(f);
  if (f.required) text += " (required)";
  return ".TP\n" + tag + "\n" + roff_prose(text);
}

std::string command_section(const cli::Command& cmd, const ManPageInfo& info) {
  std::string s = ".SS " + roff_arg(cmd.path()) + "\n";
  s += roff_prose(cmd.short_text);
  // Many commands may give the same text for both, which would otherwise appear twice in a row.
  if (!cmd.long_text.empty() && cmd.long_text != cmd.short_text) {
    s += ".PP\n" + roff_prose(cmd.long_text);
  }

  s += ".PP\nUsage: " + bold(cmd.path());
  // usage_args follows the path directly, so it has to bring its own leading space. A command that
  // both runs and has sub-commands gets both placeholders.
  if (cmd.runnable()) s += roff_text(cmd.usage_args) + " [\\fIflags\\fR]";
  if (!cmd.children.empty()) s += " [\\fIcommand\\fR]";
  s += "\n";

  if (!cmd.children.empty()) {
    s += ".PP\nSub-commands:";
    auto children = sorted_children(cmd);
    // Children `b` and `a` come out as `Sub-commands: a, b.`, with the comma written ahead of each
    // name but the first.
    for (size_t i = 0; i < children.size(); ++i) {
      s += (i == 0 ? " " : ", ") + bold(children[i]->name);
    }
    s += ".\n";
    if (!cmd.runnable()) s += "Without one, it prints its help.\n";
  }
  // `gated` is tested before the call because calling an empty std::function throws. Groups that
  // do nothing themselves get no note, as they have no action for the gate to guard.
  if (cmd.runnable() && info.gated && !info.gated(cmd)) {
    s += ".PP\nRuns without the login gate.\n";
  }

  if (!cmd.example.empty()) s += ".PP\nExample:\n" + roff_literal(cmd.example);

  std::vector<const cli::Flag*> flags;
  for (const cli::Flag& f : cmd.flags) {
    // Both name and shorthand must match, so a flag called `help` without the `h` shorthand is
    // still listed.
    if (!is_help_flag(f)) flags.push_back(&f);
  }
  // Sorts pointers into cmd.flags, which keeps the order of the tree's own list untouched.
  std::sort(flags.begin(), flags.end(), [](auto* a, auto* b) { return a->name < b->name; });
  if (!flags.empty()) {
    s += ".PP\nFlags:\n";
    for (const cli::Flag* f : flags) s += flag_entry(*f);
  }
  return s;
}

// Writes each child's section before going down into it, so `license config` comes ahead of
// `license config default`, and that ahead of `license config default get`. The root gets no
// section here, since DESCRIPTION covers it. A command without children ends the recursion.
void command_sections(const cli::Command& cmd, const ManPageInfo& info, std::string& out) {
  for (const cli::Command* c : sorted_children(cmd)) {
    out += command_section(*c, info);
    command_sections(*c, info, out);
  }
}

std::string description(const cli::Command& root, const ManPageInfo& info) {
  // Already escaped and set in bold, unlike the `prog` in man_page, so it can go straight into
  // running text.
  const std::string prog = bold(root.name);
  std::string s = ".SH DESCRIPTION\n";
  s += roff_prose(root.long_text.empty() ? root.short_text : root.long_text);

  // The text goes on right after roff_literal as a new line, which relies on the block ending with
  // a newline. `.BR FILES )` sets the word in bold and the bracket in roman without a space
  // between them.
  s += ".PP\n"
       "Every invocation first reads the token cache and the configuration file (see\n"
       ".BR FILES )\n"
       "and then prints the banner line\n" +
       roff_literal("ZEL Controller: ADDRESS") +
       "on standard output, where ADDRESS is the address of the license service:\n"
       "the value of\n"
       ".B api.grpc_m\n"
       "in the configuration file, or\n" +
       bold(info.default_server) +
       " when there is none.\n"
       "The banner is the first line of output, before help, completion scripts and\n"
       "error reports.\n"
       "The address is a host and a port joined by a colon; the service is reached\n"
       "over gRPC on plain HTTP/2, without TLS.\n";

  s += ".PP\n"
       "A command with sub-commands is a group: run alone, or with a word that names\n"
       "none of its sub-commands, it prints its help.\n"
       "Words after a command that does something are ignored.\n";

  // This list of commands without the gate is fixed text, while the note in each command's section
  // comes from info.gated. When the rule for skipping the gate changes, this paragraph has to be
  // edited by hand or the page will contradict itself. The full stop sits right behind the bold
  // text because a line that starts with a dot would be read as a roff request and vanish.
  s += ".PP\n"
       "Before the action of a command runs, the login gate makes sure that the\n"
       "service is set up and that a user is logged in.\n"
       "It asks the service whether it still needs its first-run setup; if so, it\n"
       "runs the setup guide, which asks for an e-mail address, the verification\n"
       "code mailed to it, a user name and a password, creates the first\n"
       "administrator and logs in as that user.\n"
       "Otherwise it checks that the cached access token has not expired and, when\n"
       "it has or none is cached, asks for a user name and a password and logs in.\n"
       "Passwords are read without echo, so standard input must be a terminal for\n"
       "them.\n"
       "A login rewrites the token cache.\n"
       "The gate does not run for\n" +
       bold("help") + ", " + bold("completion") + " and its sub-commands, " + bold("user login") +
       ",\nand a command given " + bold("--help") +
       ".\n"
       "Flag values are checked before the gate, so a bad value is reported without\n"
       "contacting the service; missing required flags are reported after it.\n";

  // Renders as `--name value or --name=value`. The fonts change in mid-word, so the dashes and the
  // equals sign appear bold, as typed, and the placeholders italic. By the integer rules given
  // here, 0x10 is 16, 0b10 is 2 and 010 is 8.
  s += ".PP\n"
       "A flag is given as\n" +
       bold("--") + "\\fIname value\\fR or " + bold("--") + "\\fIname\\fR" + bold("=") +
       "\\fIvalue\\fR;\n"
       "a boolean flag given alone means true.\n"
       "Integer flags (\\fIint32\\fR, signed; \\fIuint\\fR, unsigned 64-bit) take a\n"
       "decimal number or one with the prefix 0x, 0o or 0b for base 16, 8 or 2;\n"
       "a leading 0 alone means base 8, and underscores may stand between digits.\n"
       "Values are sent to the service as typed; the service decides what it\n"
       "accepts.\n";

  // The message is described as printed twice, first under `Error:` with the usage and then under
  // `command failed:`. Start-up failures have a paragraph of their own because they give one line
  // and no usage.
  s += ".PP\n"
       "When a command fails, " +
       prog + " writes to standard error a line with\n" + bold("Error:") +
       " and the message, the usage of the command and an empty line, and last\n"
       "a line with " +
       bold("command failed:") +
       " and the message again.\n"
       "When the configuration file or the token cache cannot be read, it writes\n"
       "only a line with " +
       bold("failed to init CLI:") + " and the message.\n";
  return s;
}

std::string files(const ManPageInfo& info) {
  std::string s = ".SH FILES\n";
  s += "The configuration file is looked up in the directories below, in this order.\n"
       "In each of them the names\n";
  // With extensions `a` and `b` the page names license.conf.a, then license.conf.b, and the bare
  // license.conf last. The order of the vector is printed as the order of lookup, so it must match
  // what the program does. The last name ends without a comma because the sentence goes on below.
  for (size_t i = 0; i < info.config_extensions.size(); ++i) {
    s += italic(info.config_name + "." + info.config_extensions[i]) +
         (i + 1 < info.config_extensions.size() ? ",\n" : "\n");
  }
  s += "are tried before " + italic(info.config_name) +
       " itself; the first file found (a directory does not count) is read, and\n"
       "it is read as YAML whatever its name.\n"
       "Keys are matched without regard to case.\n"
       "The only key read is\n"
       ".BR api.grpc_m ,\n"
       "the address of the license service; other keys are ignored.\n"
       "Finding no file is no error.\n";
  // Each directory becomes an entry showing the bare name only, as the paragraph above has already
  // explained the extensions.
  for (size_t i = 0; i < info.config_dirs.size(); ++i) {
    const std::string& dir = info.config_dirs[i];
    s += ".TP\n" + italic(dir + "/" + info.config_name) + "\n";
    s += i == 0 ? "Looked up first" : "Looked up when no earlier directory holds one";
    // A directory such as `config` gets the remark about the working directory, `/etc/x` does not.
    // The conditional decides the end of the sentence, so each entry closes with one full stop.
    s += dir.empty() || dir[0] != '/' ? ", below the current working directory.\n" : ".\n";
  }
  // The member names are part of the file's JSON format and are spelled out here by hand, so
  // renaming them in the program means changing this entry too.
  s += ".TP\n" + italic(info.token_path) +
       "\n"
       "The token cache: a JSON object with the access token and the refresh token\n"
       "of the last login, in the members\n" +
       bold("AccessToken") + " and " + bold("RefreshToken") +
       ".\n"
       "It is read at every start and rewritten whole, with mode 0600, by a login,\n"
       "by " +
       bold("user logout") +
       " (which empties both tokens) and when the service rejects the token.\n"
       "Logging in needs the right to write it.\n"
       "While it cannot be read or decoded, every invocation fails at start-up.\n";
  // An empty path means no sample is installed, and the entry is left out rather than printed with
  // no name.
  if (!info.example_config.empty()) {
    s += ".TP\n" + italic(info.example_config) +
         "\n"
         "A commented sample configuration file.\n";
  }
  return s;
}

std::string environment() {
  // Entirely fixed text, with the font escapes written out by hand. The first variable set wins
  // within each group, so the order of the names carries meaning. The closing sentence rules out
  // all other variables and must be changed as soon as the program reads one more.
  return ".SH ENVIRONMENT\n"
         ".TP\n"
         "\\fBgrpc_proxy\\fR, \\fBhttps_proxy\\fR, \\fBhttp_proxy\\fR\n"
         "The first of these that is set (even to nothing) names an HTTP proxy, as\n"
         "http://[\\fIuser\\fR:\\fIpassword\\fR@]\\fIhost\\fR[:\\fIport\\fR] (port 80 when none\n"
         "is given), through which the connection to the license service is\n"
         "tunnelled with HTTP CONNECT; any other form names no proxy.\n"
         "A service on the loopback address (\\fBlocalhost\\fR, 127.0.0.0/8 or ::1)\n"
         "or on a Unix socket is always reached directly, whatever these say.\n"
         ".TP\n"
         "\\fBno_grpc_proxy\\fR, \\fBno_proxy\\fR\n"
         "The first of these that is set is a comma-separated list of name endings:\n"
         "a service whose host name ends with one of them (letter case aside) is\n"
         "reached directly, without the proxy.\n"
         ".TP\n"
         ".B TZ\n"
         "The time zone in which times (such as the expiry of a license) are shown;\n"
         "without it, the system's time zone.\n"
         ".PP\n"
         "No other environment variable changes what the program does.\n";
}

std::string security(const ManPageInfo& info) {
  return ".SH SECURITY\n"
         "The token cache,\n" +
         italic(info.token_path) +
         ", lies in a directory only root may write to, so logging in, logging out\n"
         "and every command that renews a token need root.\n"
         "The file is created with mode 0600 and replaced whole: a new file is\n"
         "written next to it and renamed over the old one, so that no reader ever\n"
         "finds it half written.\n"
         ".PP\n"
         "Passwords given as flags (" +
         bold("--password") + ", " + bold("--oldPassword") + ", " + bold("--newPassword") +
         ")\n"
         "are part of the command line, which other users of the machine can read\n"
         "(with\n"
         ".BR ps (1)\n"
         "or below\n"
         ".IR /proc )\n"
         "for as long as the command runs.\n" +
         bold("user login") + " takes the password only from " + bold("--password") +
         ".\n"
         "On a shared machine, let the login gate ask instead: when no unexpired\n"
         "token is cached (after " +
         bold("user logout") + ", for one), a command such as " + bold("user info") +
         "\nasks for the user name and reads the password from the terminal without\n"
         "echo.\n"
         ".PP\n"
         "Text that comes from the service (names, messages, error reports) is never\n"
         "allowed to drive the terminal: each byte below 0x20 other than tab and\n"
         "newline, and DEL (0x7f), is shown as \\e\\fBx\\fR and two hexadecimal digits,\n"
         "and each C1 control character (U+0080 to U+009F) as \\e\\fBu00\\fR and two\n"
         "hexadecimal digits.\n"
         ".PP\n" +
         bold("license export") +
         " writes the file into the current directory under the last component of\n"
         "the name the service gives.\n"
         "When that component is empty, is \\(lq.\\(rq or \\(lq..\\(rq, begins with \\(lq.\\(rq,\n"
         "or holds a control character, the file is written under the name\n"
         "\\fBlicense_\\fR\\fIKEY\\fR\\fB.key\\fR instead, " +
         italic("KEY") + " being the value of " + bold("--key") +
         ",\nso that a reply can neither hide the file nor put it elsewhere.\n";
}

// The everyday commands, in the order a new operator meets them.
std::string examples() {
  // The tests pull these blocks out of the finished page and look up every permitctl command and
  // flag in the real tree, so a renamed or newly required flag must be followed here. A long
  // command may be broken with a backslash at the line end. In the printf example the doubled
  // backslash leaves `\n` for the reader's printf to expand, which writes a file of two lines,
  // `api:` and the indented address. `tail -n +2` starts at the second line, so bash never tries
  // to run the banner.
  return ".SH EXAMPLES\n"
         "On a service that is not set up yet, the first command runs the first-run\n"
         "setup; afterwards a command asks for a user name and password only when the\n"
         "cached token has expired:\n" +
         roff_literal("permitctl user info") +
         "Create a license, list the active ones of an application a page at a\n"
         "time, and write one to a file in the current directory:\n" +
         roff_literal(
             "permitctl license create --app tarvo --type trial --periodUnit day \\\n"
             "    --periodLength 30 --deviceID dev-001\n"
             "permitctl license list --app tarvo --status active --page 1 --pageSize 20\n"
             "permitctl license export --key KEY") +
         "Take a license out of use and back, and show the defaults of an\n"
         "application:\n" +
         roff_literal(
             "permitctl license invalidate --key KEY\n"
             "permitctl license restore --key KEY\n"
             "permitctl license config default get --app tarvo") +
         "Add a regular user (the command has a verification code mailed to the\n"
         "address and asks for it), find it, and change one's own password:\n" +
         roff_literal(
             "permitctl user create regular --email ops@example.com --username ops \\\n"
             "    --password PASSWORD\n"
             "permitctl user list regular --name ops\n"
             "permitctl user password change --oldPassword OLD --newPassword NEW") +
         "Use a service on another host, from the current directory:\n" +
         roff_literal(
             "mkdir -p config\n"
             "printf 'api:\\n  grpc_m: license.example.org:20088\\n' > config/license.conf") +
         "Complete commands and flags in the current bash (the first line printed is\n"
         "the banner):\n" +
         roff_literal("source <(permitctl completion bash | tail -n +2)");
}

}  // namespace

std::string man_page(const cli::Command& root, const ManPageInfo& info) {
  // Escaped but not bold, because the .B macros below set the font themselves.
  const std::string prog = roff_text(root.name);
  std::string s;
  // The title macro has to open the page: man(7) sets up headers and footers from it. For version
  // 9.8.7 the footer text is `permitctl 9.8.7`.
  s += roff_title(root.name, info.date, std::string(root.name) + " " + info.version);
  // Flag names and paths must not be split at line ends.
  s += ".nh\n.ad l\n";

  // Tools such as apropos and whatis read this line, and they expect the name, an escaped dash and
  // a short description in just this form.
  s += ".SH NAME\n" + prog + " \\- " + roff_text(root.short_text) + "\n";

  s += ".SH SYNOPSIS\n"
       ".B " +
       prog +
       "\n"
       "[\\fIcommand\\fR [\\fIsub-command\\fR ...]] [\\fIflags\\fR]\n"
       ".br\n"
       ".B " +
       prog +
       " help\n"
       "[\\fIcommand\\fR ...]\n";

  // From here on the helpers supply whole sections, and each begins with its own .SH line.
  s += description(root, info);

  s += ".SH OPTIONS\n"
       "Every command takes\n"
       ".TP\n"
       "\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n"
       "Print the help of the command and stop.\n"
       "The other flags of each command are listed under\n"
       ".BR COMMANDS .\n";

  s += ".SH COMMANDS\n";
  // Appends to `s` directly, so it must run right after the heading is in place.
  command_sections(root, info, s);

  s += ".SH \"EXIT STATUS\"\n"
       ".TP\n"
       ".B 0\n"
       "Success, including help, a group run without a sub-command, and the\n"
       "completion scripts.\n"
       ".TP\n"
       ".B 1\n"
       "Any failure: the configuration file or the token cache cannot be read,\n"
       "an unknown command, a bad flag, a failed login, a missing required flag,\n"
       "or a request the service refused or could not be sent.\n";

  // The order of these calls is the order of the sections on the page.
  s += environment();
  s += files(info);
  s += security(info);
  s += examples();

  // .BR alternates bold and roman, which gives a bold name and a plain section number; the comma
  // belongs to the roman part.
  s += ".SH \"SEE ALSO\"\n"
       ".BR permitd (1),\n"
       ".BR bash (1),\n"
       ".BR zsh (1),\n"
       ".BR fish (1)\n"
       ".PP\n"
       "The stand-in service " +
       bold("permitd") +
       " serves the program on one machine, for trying it and for tests.\n"
       "The " +
       bold("completion") +
       " commands print completion scripts; the help of each tells how to load it.\n";
  return s;
}

}  // namespace gendocs
