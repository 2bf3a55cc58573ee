#include "gendocs/service_page.h"

#include "gendocs/roff.h"
#include "permitd/accounts/login_throttle.h"
#include "permitd/accounts/password_gate.h"
#include "permitd/accounts/verification_codes.h"
#include "permitd/transport/guard_limits.h"

namespace gendocs {
namespace {

std::string bold(std::string_view text) { return "\\fB" + roff_text(text) + "\\fR"; }
std::string italic(std::string_view text) { return "\\fI" + roff_text(text) + "\\fR"; }

std::string option_entry(const permitd::OptionInfo& o) {
  // "--listen", or "-h, --help" for an option with a short form.
  std::string tag;
  std::string_view names = o.name;
  for (std::size_t comma; (comma = names.find(", ")) != std::string_view::npos;
       names.remove_prefix(comma + 2))
    tag += bold(names.substr(0, comma)) + ", ";
  tag += bold(names);
  if (!o.value_name.empty()) tag += " " + italic(o.value_name);
  // The table's help is laid out for --help's columns: one line of prose
  // here.
  std::string help;
  for (char c : o.help) help += c == '\n' ? ' ' : c;
  std::size_t blanks;
  while ((blanks = help.find("  ")) != std::string::npos) help.erase(blanks, 1);
  return ".TP\n" + tag + "\n" + roff_prose(help);
}

// What the state file promises, and when permitd refuses one.
std::string state_file_section() {
  return ".SH \"STATE FILE\"\n"
         "Every change is written to the state file in one transaction before it is\n"
         "made in memory and answered.\n"
         "A call answered with an error has changed nothing, before or after a\n"
         "restart; a call answered OK is in the file and survives a restart or a\n"
         "crash.\n"
         "When the file cannot be written (a full disk), changes are refused with\n"
         ".I \"state file cannot be written: No space left on device\"\n"
         "or the like, while reads and logins go on: a login whose refresh grant\n"
         "cannot be stored keeps it in memory only, so that losing it at a restart\n"
         "costs no more than a new login.\n"
         "Once there is room again, changes work again without a restart.\n"
         ".PP\n"
         "One\n"
         ".B permitd\n"
         "at a time holds a state file: a second one started on it exits with\n"
         "status 1 and the line\n"
         ".I \"state file FILE is held by another permitd\".\n"
         "Programs that only read the file, such as a backup, are not kept out.\n"
         ".PP\n"
         "At start the file is checked: SQLite's own check, its layout, and every\n"
         "stored text, which must be UTF-8 and no longer than a request could make\n"
         "it.\n"
         "A damaged file is refused with one line that names it and the problem,\n"
         "and the service does not start.\n"
         "Revoked tokens and refresh grants are dropped from the file once they\n"
         "have expired.\n";
}

// The limits on guessing and flooding, with what they cost a guesser.
std::string limits_section() {
  using std::to_string;
  return ".SH LIMITS\n"
         ".TP\n"
         "Verification codes\n"
         "A code is six digits and lives " +
         to_string(permitd::kCodeLifetime.count()) + " minutes; its " +
         to_string(permitd::kCodeAttempts) +
         "th wrong guess voids it.\n"
         "Wrong guesses are also counted over all codes: at most " +
         to_string(permitd::kCodeGuessesPerAddress) +
         " an hour for one e-mail address, and at most " +
         to_string(permitd::kAnonymousCodeGuesses) +
         " an hour for all callers without a token together (the first-run\n"
         "setup), whatever addresses they use.\n"
         "Beyond that a code is not even looked at: the answer is\n"
         ".I \"too many wrong verification codes, try again in N s\".\n"
         "Finding one code in a million at " +
         to_string(permitd::kAnonymousCodeGuesses) +
         " guesses an hour takes 50,000 hours, about 5.7 years, on average.\n"
         "Callers without a token may ask for at most " +
         to_string(permitd::kAnonymousCodesPerMinute) +
         " codes a minute, all together; callers with a token are not counted\n"
         "there, so a flood of the first never keeps an administrator from a code.\n"
         "At most " +
         to_string(permitd::kMaxPendingCodes) +
         " codes wait to be used at once.\n"
         ".TP\n"
         "Logins\n"
         "At most " +
         to_string(permitd::kLoginFailuresPerMinute) +
         " failed logins a minute count for one user name, whether the name\n"
         "exists or not; further attempts get\n"
         ".I \"too many failed logins, try again in N s\"\n"
         "without the password being checked.\n"
         "A stranger can so keep a user, the administrator too, from logging in\n"
         "for up to a minute at a time: on a test host that is the price of\n"
         "not letting passwords be guessed without bound.\n"
         "At most " +
         to_string(permitd::kPasswordHashSlots) +
         " passwords are hashed at once, and never while other calls wait.\n"
         ".TP\n"
         "Updates\n"
         "An empty field of a user update leaves the stored value as it is: on the\n"
         "wire an empty text cannot be told from one not sent.\n"
         ".TP\n"
         "Licenses\n"
         "The custom fields must be those of the application and within the ranges\n"
         "its default configuration publishes; a limit of 0 is one not given and\n"
         "takes the published default.\n"
         "A period of\n"
         ".B unlimited\n"
         "takes a length of 0.\n"
         "A value out of range is refused with the field's name and its range.\n";
}

// What permitd is for, and the limits that keep one client from starving
// the others, with their numbers.
std::string security_section() {
  std::string s =
      ".SH SECURITY\n"
      ".B permitd\n"
      "is a stand\\-in for test hosts and demonstrations.\n"
      "It listens on the loopback address unless told otherwise, speaks plain\n"
      "HTTP/2 without TLS, and is not a service to put on an untrusted network.\n"
      ".PP\n"
      "Every client may come from the same address, so its limits are per\n"
      "connection and for the whole service, never per address.\n"
      "Each connection passes through a relay that reads the HTTP/2 frame\n"
      "headers and closes a connection that goes beyond a limit:\n"
      "a stream that ends without a completed call counts as a reset whichever\n"
      "side ends it; a connection must acknowledge the service's SETTINGS,\n"
      "finish each frame it begins, send each request whole and read its\n"
      "replies within the time of\n"
      ".B \\-\\-client\\-timeout\n"
      "(10 seconds unless set);\n"
      "one with no call is closed after\n"
      ".B \\-\\-idle\\-timeout\n"
      "(300 seconds unless set);\n"
      "past\n"
      ".B \\-\\-max\\-connections\n"
      "the oldest connection without a call makes room, and a newcomer is turned\n"
      "away when there is none.\n"
      "Over a service-wide bound on streams, the connection holding the most is\n"
      "closed.\n"
      "The fixed limits:\n";
  const std::string limits = permitd::guard_limits_text(permitd::GuardLimits{});
  for (std::size_t at = 0, end; at < limits.size(); at = end + 1) {
    end = limits.find('\n', at);
    if (end == std::string::npos) end = limits.size();
    s += ".IP \\(bu 2\n" + roff_prose(limits.substr(at, end - at));
  }
  s += ".PP\n"
       "A list page holds at most\n"
       ".B \\-\\-max\\-page\\-size\n"
       "rows (1000 unless set); a larger ask gets that many, and the reply says\n"
       "the page size used.\n"
       "This cuts the pages of\n"
       ".B permitctl user list regular\n"
       "as well, which shows only the total.\n";
  return s;
}

}  // namespace

std::string service_man_page(std::span<const permitd::OptionInfo> options,
                             const ServicePageInfo& info) {
  std::string s = roff_title("permitd", info.date, "permitd " + info.version);
  s += ".nh\n.ad l\n";
  s += ".SH NAME\npermitd \\- stand\\-in license service for permitctl\n";
  s += ".SH SYNOPSIS\n.B permitd\n[\\fIoptions\\fR]\n";

  s += ".SH DESCRIPTION\n"
       ".B permitd\n"
       "answers every request of\n"
       ".BR permitctl (1)\n"
       "over gRPC on plain HTTP/2, without TLS, so that every command can be tried\n"
       "on one machine and tests have a service to talk to.\n"
       "It is a stand-in, not a license service to rely on.\n"
       ".PP\n"
       "Users, password hashes, licenses and revoked tokens live in memory and are\n"
       "gone when it stops, unless\n"
       ".B \\-\\-state\n"
       "names a file to keep them in.\n"
       "Verification codes are not mailed: each is printed on standard output as a\n"
       "line of its own, and appended to the file given with\n"
       ".BR \\-\\-code\\-file .\n"
       "Standard output also gets a line when the service starts listening, with\n"
       "the address, and when it stops.\n"
       ".PP\n"
       "On a fresh state the first\n"
       ".B permitctl\n"
       "command runs the first-run setup, which creates the first administrator;\n"
       ".BR \\-\\-admin\\-name ,\n"
       ".B \\-\\-admin\\-email\n"
       "and\n"
       ".B \\-\\-admin\\-password\\-file\n"
       "create that administrator at start instead, for a host with no terminal.\n";

  s += ".SH OPTIONS\n"
       "Each option takes its value as the next argument or after\n"
       ".BR = .\n";
  for (const permitd::OptionInfo& o : options)
    if (!o.hidden) s += option_entry(o);

  s += security_section();

  s += ".SH FILES\n";
  s += ".TP\n" + italic("FILE") + " of " + bold("--state") +
       "\n"
       "The service's state, an SQLite database with mode 0600, with its\n"
       "write-ahead log beside it\n"
       "(\\fIFILE\\fB\\-wal\\fR and \\fIFILE\\fB\\-shm\\fR).\n"
       "Every acknowledged change is in it before the reply is sent.\n";
  s += ".TP\n" + italic("FILE") + " of " + bold("--key-file") +
       "\n"
       "The key that signs tokens and exported licenses.\n"
       "Without it, the key is kept in the state file, or made anew at each start\n"
       "when there is none, which makes every token issued before invalid.\n";
  if (!info.unit_path.empty()) {
    s += ".TP\n" + italic(info.unit_path) +
         "\n"
         "A systemd unit that runs the service on 127.0.0.1:20088 with its state in\n" +
         italic("/var/lib/permitd/state.db") +
         ",\n"
         "as a user made up for each start, in a sandbox.\n"
         "It is installed neither enabled nor started.\n";
  }

  s += state_file_section();
  s += limits_section();

  s += ".SH SIGNALS\n"
       ".TP\n"
       ".BR SIGTERM \", \" SIGINT\n"
       "Stop: no new calls are taken, calls still running get two seconds to\n"
       "finish, and the service exits with status 0.\n"
       ".TP\n"
       ".B SIGPIPE\n"
       "Ignored: when standard output is closed, the log lines are lost and the\n"
       "service goes on serving.\n";

  s += ".SH \"EXIT STATUS\"\n"
       ".TP\n"
       ".B 0\n"
       "Stopped by a signal, or\n"
       ".B \\-\\-help\n"
       "or\n"
       ".BR \\-\\-version .\n"
       ".TP\n"
       ".B 1\n"
       "The service could not start: the address is in use or cannot be listened\n"
       "on, or a file could not be read or opened.\n"
       ".TP\n"
       ".B 2\n"
       "An unknown option or a bad value.\n";

  s += ".SH EXAMPLES\n"
       "A service of one's own that keeps its state across restarts:\n" +
       roff_literal(
           "mkdir -p ~/.local/state\n"
           "permitd --listen 127.0.0.1:20088 --state ~/.local/state/permitd.db") +
       "A service for a test job, with its administrator made at start:\n" +
       roff_literal(
           "printf '%s\\n' 'a long password' > admin.pw\n"
           "permitd --state ci.db --admin-name admin \\\n"
           "    --admin-email admin@example.org --admin-password-file admin.pw");
  if (!info.unit_path.empty()) {
    s += std::string("The packaged unit, as a system service on a test host:\n") +
         roff_literal("systemctl enable --now permitd.service");
  }
  s += ".SH \"SEE ALSO\"\n"
       ".BR permitctl (1),\n"
       ".BR systemctl (1),\n"
       ".BR systemd.exec (5)\n";
  return s;
}

}  // namespace gendocs
