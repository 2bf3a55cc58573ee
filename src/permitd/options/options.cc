/*
 * Parses the command line and writes the help from one table, kOptions. parse_options looks up
 * each name there to learn whether it takes a value, and store checks the value and puts it into
 * its field. Rules about combinations are tested after the last argument, so the order of the
 * options does not matter. usage_text prints the same table and then the fixed limits, taken from
 * their constants.
 */
#include "permitd/options/options.h"

#include <array>
#include <charconv>
#include <limits>

#include "permitd/accounts/login_throttle.h"
#include "permitd/accounts/password_gate.h"
#include "permitd/accounts/verification_codes.h"
#include "permitd/transport/guard_limits.h"

namespace permitd {
namespace {

// An entry with an empty value name is a flag, and the final bool hides it from the help. A
// newline inside a help text starts a continuation line, which usage_text indents. The size must
// follow the number of entries: too small does not compile, too large leaves empty entries that
// would show up as blank help lines.
constexpr std::array<OptionInfo, 17> kOptions = {{
    {"--listen", "ADDR",
     "address to listen on, HOST:PORT (default\n127.0.0.1:20088; :PORT for all IPv4 "
     "interfaces;\nport 0 picks a free port)",
     false},
    {"--token-ttl", "SECONDS", "lifetime of access tokens (default 3600)", false},
    {"--key-file", "FILE",
     "signing key for tokens and exported licenses,\nat least 32 bytes (default: the state "
     "file's key,\nor a random one)",
     false},
    {"--state", "FILE",
     "keep accounts, licenses, revoked tokens and the\nsigning key in the SQLite database FILE "
     "(made\nreadable by its owner only) so that they outlive\na restart; without it all state "
     "is in memory",
     false},
    {"--admin-name", "NAME",
     "with the next two: create this administrator\nat start when there is none, so that no "
     "first-run\nsetup is needed",
     false},
    {"--admin-email", "EMAIL", "the e-mail address of that administrator", false},
    {"--admin-password-file", "FILE", "its password: the first line of FILE", false},
    {"--preload-licenses", "N", "create N licenses by user \"bench\" at start", false},
    {"--code-file", "FILE",
     "also append each verification-code line to FILE\n(reopened on SIGHUP, for log rotation)",
     false},
    // Limits on what one client may cost.
    {"--idle-timeout", "SECONDS", "close a connection with no call for this long\n(default 300)",
     false},
    {"--client-timeout", "SECONDS",
     "close a connection that has not acknowledged the\nservice's SETTINGS, or not finished a "
     "frame "
     "or\na request it began, or not read a reply, this\nlong (default 10)",
     false},
    {"--max-connections", "N",
     "connections served at once (default 512); beyond\nit an idle one is closed to make room",
     false},
    {"--max-page-size", "N",
     "rows in one page of a list at most (default 1000);\na larger ask gets this many", false},
    {"--test-clock-file", "FILE",
     "add the number of seconds in FILE, read at each\nrequest, to the clock", true},
    // The backup command's own.
    {"--to", "FILE",
     "backup: write the copy of --state to FILE, a new\nfile readable by its owner only", false},
    {"--version", "", "show the version", false},
    {"-h, --help", "", "show this help", false},
}};

// Column where help texts begin, used to pad the option names and to indent continuation lines.
constexpr size_t kHelpColumn = 29;

Result<uint64_t> parse_count(const std::string& name, const std::string& text, uint64_t max) {
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // All the text must be used up: "10s" leaves the "s" over, "-5" fails because an unsigned number
  // takes no sign, and a number beyond 64 bits sets `ec`. `max` itself is accepted.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v > max)
    return make_error("invalid value \"" + text + "\" for " + name);
  return v;
}

// The entry whose name (or one of its comma-separated spellings) is `name`.
const OptionInfo* find_option(std::string_view name) {
  for (const OptionInfo& o : kOptions) {
    std::string_view names = o.name;
    while (!names.empty()) {
      // For "-h, --help" the first round compares "-h" and skips the comma and space. The second
      // finds no comma, so substr runs to the end and compares "--help".
      size_t comma = names.find(", ");
      if (names.substr(0, comma) == name) return &o;
      names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 2);
    }
  }
  return nullptr;
}

// `value` of --listen checked and completed: HOST:PORT with a port from 0 to
// 65535, an empty host meaning every IPv4 interface.
Result<std::string> listen_address(const std::string& value) {
  if (value.empty()) return make_error("option --listen needs an address");
  // The last colon divides host from port, so that a bracketed IPv6 host such as "[::1]:80" keeps
  // its own colons.
  const size_t colon = value.rfind(':');
  if (colon == std::string::npos)
    return make_error("invalid address \"" + value + "\" for --listen: expected HOST:PORT");
  const std::string port = value.substr(colon + 1);
  // The order of these tests matters: with one to five characters, all digits, stoi can neither
  // throw nor overflow, and only values such as 70000 are left for the last comparison.
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535)
    return make_error("invalid port \"" + port + "\" in --listen " + value +
                      ": a port is a number from 0 to 65535");
  if (colon == 0) return "0.0.0.0" + value;
  return value;
}

// Checks `value` and writes it into the field that belongs to `name`. The caller must already have
// found the name in the table and seen that it takes a value, because a name unknown here ends up
// in the last branch.
Status store(Options& o, std::string_view name, const std::string& value) {
  if (name == "--listen") {
    auto address = listen_address(value);
    if (!address.ok()) return address.error();
    o.listen = std::move(address.value());
  } else if (name == "--token-ttl") {
    auto v = parse_count(std::string(name), value, std::numeric_limits<int32_t>::max());
    if (!v.ok()) return v.error();
    if (*v == 0) return make_error("--token-ttl must be at least 1 second");
    o.token_ttl_seconds = static_cast<int64_t>(*v);
  } else if (name == "--idle-timeout" || name == "--client-timeout" ||
             name == "--max-connections" || name == "--max-page-size") {
    auto v = parse_count(std::string(name), value, 100'000'000);
    if (!v.ok()) return v.error();
    // Zero is refused for these four, while --preload-licenses below accepts it and then creates
    // nothing.
    if (*v == 0) return make_error(std::string(name) + " must be at least 1");
    if (name == "--idle-timeout")
      o.idle_timeout_seconds = static_cast<int64_t>(*v);
    else if (name == "--client-timeout")
      o.client_timeout_seconds = static_cast<int64_t>(*v);
    else if (name == "--max-connections")
      o.max_connections = static_cast<int64_t>(*v);
    else
      o.max_page_size = *v;
  } else if (name == "--preload-licenses") {
    auto v = parse_count(std::string(name), value, 100'000'000);
    if (!v.ok()) return v.error();
    o.preload_licenses = *v;
  } else {
    // The options that take plain text share one check for emptiness. The last arm catches
    // whatever name is left, so a new text option needs an arm of its own or it would overwrite
    // the test clock file.
    std::string* target = name == "--key-file"              ? &o.key_file
                          : name == "--state"               ? &o.state_file
                          : name == "--admin-name"          ? &o.admin_name
                          : name == "--admin-email"         ? &o.admin_email
                          : name == "--admin-password-file" ? &o.admin_password_file
                          : name == "--code-file"           ? &o.code_file
                          : name == "--to"                  ? &o.backup_to
                                                            : &o.test_clock_file;
    // An empty field is how the program tells that an option was not given. Without this check
    // "--state=" would quietly run with its state in memory.
    if (value.empty()) return make_error("option " + std::string(name) + " needs a value");
    *target = value;
  }
  return {};
}

}  // namespace

// The span views a constant that lives as long as the program, so a caller may keep it.
std::span<const OptionInfo> option_table() { return kOptions; }

Result<Options> parse_options(const std::vector<std::string>& args) {
  Options o;
  size_t first = 0;
  // The word is a command only as the first argument. Further on, unless it is the value of an
  // option, it is looked up as a name and refused as unknown.
  if (!args.empty() && args[0] == "backup") {
    o.command = Command::kBackup;
    first = 1;
  }
  for (size_t i = first; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool has_value = false;
    // The first "=" divides, so "--to=a=b" has the value "a=b". Single-dash names are not split,
    // which leaves "-h=1" unknown.
    if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    const OptionInfo* info = find_option(name);
    if (!info) return make_error("unknown option " + name);
    if (info->value_name.empty()) {
      if (has_value) return make_error("option " + name + " takes no value");
      // The table has two flags: --version is told by its name, and what remains is help in either
      // spelling.
      if (name == "--version")
        o.version = true;
      else
        o.help = true;
      // Parsing goes on after a flag, so a bad option following --help is still an error.
      continue;
    }
    if (!has_value) {
      if (i + 1 >= args.size()) return make_error("option " + name + " needs a value");
      // Advancing `i` keeps the value from being read as an option. It is taken as it stands:
      // "--state --to" names a file called "--to".
      value = args[++i];
    }
    if (Status s = store(o, name, value); !s.ok()) return s.error();
  }
  // Each comparison adds 0 or 1, so the sum counts the options given; store lets no empty value
  // through that would hide one.
  const int admin_given =
      !o.admin_name.empty() + !o.admin_email.empty() + !o.admin_password_file.empty();
  if (admin_given != 0 && admin_given != 3)
    return make_error("--admin-name, --admin-email and --admin-password-file go together");
  // Help is exempt, so that "permitd backup --help" works without naming files.
  if (o.command == Command::kBackup && !o.help && (o.state_file.empty() || o.backup_to.empty()))
    return make_error("backup needs --state FILE and --to FILE");
  if (o.command == Command::kServe && !o.backup_to.empty())
    return make_error("--to goes with the backup command: permitd backup --state FILE --to FILE");
  return o;
}

std::string usage_text() {
  // Built from a default GuardLimits, so the help shows that type's own defaults whatever other
  // options are on the command line.
  const std::string guard_text = guard_limits_text(GuardLimits{});
  std::string s =
      "Usage: permitd [options]\n"
      "       permitd backup --state FILE --to FILE\n"
      "\n"
      "A stand-in license service for trying permitctl locally and for tests.\n"
      "Without --state it keeps all state in memory: users, tokens and licenses\n"
      "are gone when it stops. Verification codes are printed on standard\n"
      "output instead of being mailed.\n"
      "\n"
      "The backup command copies a state file, also while a service runs on\n"
      "it, into a new file, and checks the copy.\n"
      "\n"
      "Options:\n";
  for (const OptionInfo& o : kOptions) {
    if (o.hidden) continue;
    std::string head = "  " + std::string(o.name);
    if (!o.value_name.empty()) head += " " + std::string(o.value_name);
    // This space keeps a long name apart from its help text. The longest head, "
    // --admin-password-file FILE ", is 2 + 21 + 1 + 4 + 1 = 29 characters and fills the column
    // exactly; a longer one would push its first help line to the right.
    head += ' ';
    if (head.size() < kHelpColumn) head.resize(kHelpColumn, ' ');
    s += head;
    for (char c : o.help) {
      s += c;
      if (c == '\n') s += std::string(kHelpColumn, ' ');
    }
    s += '\n';
  }
  // The limits that have no option, so that the help tells every number.
  s += "\nFixed limits; a connection beyond one is closed:\n";
  std::string_view limits = guard_text;
  while (!limits.empty()) {
    // A last line without a newline gives npos: substr then takes the rest and remove_prefix
    // empties the view, which ends the loop.
    const size_t end = limits.find('\n');
    s += "  " + std::string(limits.substr(0, end)) + "\n";
    limits.remove_prefix(end == std::string_view::npos ? limits.size() : end + 1);
  }
  using std::to_string;
  // The numbers come from the constants themselves, so the help follows when one of them changes.
  s += "\nFixed limits on accounts (permitd(1), LIMITS):\n"
       "  wrong guesses of one verification code: " +
       to_string(kCodeAttempts) +
       "\n"
       "  wrong code guesses for one address: " +
       to_string(kCodeGuessesPerAddress) +
       " an hour\n"
       "  wrong code guesses without a token, in all: " +
       to_string(kAnonymousCodeGuesses) +
       " an hour\n"
       "  codes asked for without a token, in all: " +
       to_string(kAnonymousCodesPerMinute) +
       " a minute\n"
       "  codes waiting to be used: " +
       to_string(kMaxPendingCodes) +
       "\n"
       "  failed logins for one user name: " +
       to_string(kLoginFailuresPerMinute) +
       " a minute\n"
       "  passwords hashed at once: " +
       to_string(kPasswordHashSlots) + "\n";
  return s;
}

std::string listen_scope(std::string_view listen) {
  // Cutting at the last colon turns "[::]:20088" into "[::]". Text without a colon is taken whole
  // as the host.
  const std::string_view host = listen.substr(0, listen.rfind(':'));
  if (host == "0.0.0.0") return "all IPv4 interfaces";
  if (host == "[::]") return "all interfaces";
  // A host that is not one of the two wildcards is given back as it was written.
  return std::string(host);
}

std::string version_text() { return std::string("permitd ") + PERMITD_VERSION + "\n"; }

}  // namespace permitd
