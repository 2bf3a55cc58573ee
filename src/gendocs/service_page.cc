/*
 * Assembles the manual page of `permitd` as one string of roff source, section by section in
 * reading order. `service_man_page` writes the title and the set-up requests, then appends the
 * options from the table it is given and the text of the section helpers, some of which take
 * numbers from the service's own constants. `unit_path` in `ServicePageInfo` decides whether the
 * parts about a packaged systemd unit appear. Fixed prose is already roff and goes in raw, while
 * option help, limit lines and command examples are plain text and pass through the roff helpers.
 * Each piece ends in a newline, so that the next can open with a macro.
 */
#include "gendocs/service_page.h"

#include "gendocs/roff.h"
#include "permitd/accounts/login_throttle.h"
#include "permitd/accounts/password_gate.h"
#include "permitd/accounts/verification_codes.h"
#include "permitd/transport/guard_limits.h"

namespace gendocs {
namespace {

// Escapes first and wraps afterwards, since `roff_text` would turn the backslash of `\fB` into
// `\(rs`. `bold("--state")` gives `\fB\-\-state\fR`. The closing `\fR` sets roman whatever font
// was in use before, so calls do not nest.
std::string bold(std::string_view text) { return "\\fB" + roff_text(text) + "\\fR"; }
std::string italic(std::string_view text) { return "\\fI" + roff_text(text) + "\\fR"; }

std::string option_entry(const permitd::OptionInfo& o) {
  // "--listen", or "-h, --help" for an option with a short form.
  std::string tag;
  std::string_view names = o.name;
  // For "-h, --help" the comma is found at 2: `-h` goes in bold, the ", " follows in roman, and
  // four characters are dropped, which leaves `--help` for the line after the loop. A name without
  // a comma skips the loop.
  for (std::size_t comma; (comma = names.find(", ")) != std::string_view::npos;
       names.remove_prefix(comma + 2))
    tag += bold(names.substr(0, comma)) + ", ";
  tag += bold(names);
  if (!o.value_name.empty()) tag += " " + italic(o.value_name);
  // The table's help is laid out for --help's columns: one line of prose
  // here.
  std::string help;
  for (char c : o.help) help += c == '\n' ? ' ' : c;
  // Each pass takes one blank out of the first pair, so four in a row need three passes. Without
  // this the column padding would show in the page, because roff keeps the blanks between words of
  // an input line.
  std::size_t blanks;
  while ((blanks = help.find("  ")) != std::string::npos) help.erase(blanks, 1);
  // The tag must stay on one input line, because `.TP` takes exactly the next line as its tag and
  // the lines after that as the indented text. Only the help is escaped here; the tag is roff by
  // now.
  return ".TP\n" + tag + "\n" + roff_prose(help);
}

// What the state file promises, and when permitd refuses one.
std::string state_file_section() {
  // This text does not pass through `roff_text`: a line starting with a dot is a macro call, and a
  // backslash, or a hyphen meant to be copied, has to be escaped by hand. The quotes after `.I`
  // make a message one argument, blanks included, and are not printed.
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
  // The limits come from the service's constants, but the words around them are typed and have to
  // be kept in step. `count()` gives a bare number, so "minutes" holds only while `kCodeLifetime`
  // counts minutes, and "th" suits 5 but not 3. The 50,000 hours fit a limit of 10 guesses an
  // hour: a code is found after half a million tries on average, and 500,000 / 10 is 50,000 hours,
  // or about 5.7 years at 8,766 hours a year. Another limit changes the sentence's first number
  // but not these results.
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
  // The 10 and 300 seconds here and the 1000 rows at the end are typed into the text, unlike the
  // fixed limits between them, so a changed option default has to be carried over by hand.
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
  // A default-constructed `GuardLimits` supplies the numbers, so the bullets follow its member
  // defaults. The named string keeps the text alive while the loop cuts lines from it.
  const std::string limits = permitd::guard_limits_text(permitd::GuardLimits{});
  // One bullet for each line. For "a\nb" the pieces are 0 to 1 and 2 to 3, then `at` is 4 and the
  // loop ends; a last line without a newline is taken up to the end, and a closing newline makes
  // no empty bullet.
  for (std::size_t at = 0, end; at < limits.size(); at = end + 1) {
    end = limits.find('\n', at);
    if (end == std::string::npos) end = limits.size();
    // `.IP` with `\(bu` and 2 opens a paragraph marked by a bullet and indented by two columns.
    // The limit line is plain text, so it still needs its hyphens escaped.
    s += ".IP \\(bu 2\n" + roff_prose(limits.substr(at, end - at));
  }
  // `.PP` ends the indentation of the last bullet; without it this paragraph would read as part of
  // that limit.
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

// The modes of the files it is handed or makes, beside the state and key
// files above.
std::string file_modes(const ServicePageInfo& info) {
  // Returns entries without a heading of their own, so the caller must append them while FILES is
  // the open section.
  std::string s = ".TP\n" + italic("FILE") + " of " + bold("--code-file") +
                  "\n"
                  "The verification-code lines, appended; created with mode 0600 when it is\n"
                  "missing.\n"
                  "Moved away, it is made anew at the next\n"
                  ".BR SIGHUP .\n";
  // `.BR` sets its arguments in bold and roman by turns and joins them without a blank, which
  // keeps the closing parenthesis and full stop close to the bold word.
  s += ".TP\n" + italic("FILE") + " of " + bold("--admin-password-file") +
       "\n"
       "Read once at start; only its first line counts.\n"
       "Make it with mode 0600 before writing the password (see\n"
       ".BR EXAMPLES ).\n";
  // The state directory belongs to the packaged unit, so it is left out when `unit_path` is empty.
  if (!info.unit_path.empty()) {
    // The second path is set with font escapes rather than `.I`, so that the comma and the words
    // after it can follow on the same input line.
    s += ".TP\n" + italic("/var/lib/permitd") +
         "\n"
         "The unit's state directory, mode 0700: with a user made up for each start it\n"
         "is a link to\n" +
         italic("/var/lib/private/permitd") +
         ", where the files are.\n"
         "The unit's file-mode mask is 0077, so whatever the service creates is its\n"
         "owner's only.\n"
         "Removing the package keeps the directory; purging it removes it.\n";
  }
  return s;
}

// The standard services beside license.LicenseManager, and the start-up
// handshake with systemd.
std::string health_and_readiness(const ServicePageInfo& info) {
  // Names followed by punctuation use `.BR`, names standing alone use `.B`. With `.B`, a comma
  // given as a second argument would be printed in bold after a blank.
  std::string s =
      ".SH \"HEALTH AND READINESS\"\n"
      "Beside\n"
      ".BR license.LicenseManager ,\n"
      ".B permitd\n"
      "serves the standard gRPC health checking service,\n"
      ".BR grpc.health.v1.Health :\n"
      "its\n"
      ".B Check\n"
      "answers\n"
      ".B SERVING\n"
      "for the empty service name and for\n"
      ".BR license.LicenseManager ,\n"
      "and\n"
      ".B NOT_FOUND\n"
      "for any other name, so that gRPC health probes and load balancers can\n"
      "watch it.\n"
      "It also serves gRPC server reflection (\\fBgrpc.reflection.v1alpha\\fR), which\n"
      "lists\n"
      ".B license.LicenseManager\n"
      "and describes its methods, so that a generic gRPC client needs no\n"
      ".I .proto\n"
      "file.\n"
      ".PP\n"
      "Started by systemd (\\fBNOTIFY_SOCKET\\fR set), it sends\n"
      ".B READY=1\n"
      "once it listens with its state loaded, and\n"
      ".B STOPPING=1\n"
      "when it begins to stop.\n";
  // The promise about `systemctl start` rests on the unit being of type notify: systemd then waits
  // for the `READY=1` described above before it counts the service as started.
  if (!info.unit_path.empty()) {
    s += "The packaged unit is of\n"
         ".BR Type=notify :\n"
         ".B systemctl start\n"
         "returns, and units ordered after it start, only once it answers calls.\n";
  }
  // Added outside the branch, so it closes the section with or without a packaged unit.
  return s + "Without systemd, nothing is sent.\n";
}

// Builds the section in three steps: the line format with a sample call, one tagged entry for each
// event, and, for a packaged unit, `journalctl` examples. A new kind of event in the service's log
// needs its own `event` call here.
std::string log_format(const ServicePageInfo& info) {
  // One tagged paragraph per event.
  auto event = [](const char* name, const char* text) {
    // `text` is taken as roff and must end in a newline, or the `.TP` of the next entry would land
    // in the middle of a line and be printed as text.
    return std::string(".TP\n.B event=") + name + "\n" + text;
  };
  // `\e` prints a backslash, so `\e\(dq` shows as a backslash and a double quote, and `\e\e` as
  // two backslashes. The sample call needs no such care, because `roff_literal` escapes it: the
  // backslash at the end of its first line becomes `\(rs`. Left raw, it would make roff join the
  // two lines.
  std::string s =
      ".SH \"LOG FORMAT\"\n"
      "The log goes to standard output, one line for each event, so that under\n"
      "systemd it lands in the journal.\n"
      "Every line begins with\n"
      ".BI time= TIME ,\n"
      "the time in RFC 3339 form in UTC with milliseconds, then\n"
      ".BI event= WORD\n"
      "and the event's\n"
      ".IB key = value\n"
      "pairs, separated by blanks.\n"
      "A value that holds a blank, a double quote, an equals sign or a backslash\n"
      "is written in double quotes, with\n"
      ".B \\e\\(dq\n"
      "and\n"
      ".B \\e\\e\n"
      "for a double quote and a backslash inside.\n"
      "A call looks like this:\n" +
      roff_literal(
          "time=2026-12-17T15:32:20.123Z event=call peer=127.0.0.1:41234 \\\n"
          "    method=GetLicenseList user=admin status=OK ms=0.8") +
      "(one line; broken here to fit).\n" +
      event("call",
            "A call answered: the client's address and port\n"
            "(\\fBpeer\\fR), the method, the account whose token the call carried\n"
            "(\\fBuser\\fR, or \\fB\\-\\fR when it carried no valid token), the gRPC status\n"
            "code by name (\\fBstatus\\fR) and the time the call took in milliseconds\n"
            "(\\fBms\\fR); a failed call adds\n"
            ".BR error ,\n"
            "the message sent back.\n"
            "A call line never holds a password, a token or a verification code.\n") +
      event("start",
            "The service listens; the line names the addresses (all IPv4 interfaces\n"
            "for\n"
            ".BI : PORT\n"
            "and\n"
            ".BR 0.0.0.0 ).\n") +
      event("state", "The state was opened or made: the file of\n.BR \\-\\-state .\n") +
      event("admin", "The administrator of\n.B \\-\\-admin\\-name\nwas made at start.\n") +
      event("code",
            "A verification code, with\n"
            ".B email\n"
            "and\n"
            ".BR code ;\n"
            "the same line is appended to the file of\n"
            ".BR \\-\\-code\\-file .\n"
            "Under systemd, the codes are therefore in the journal, readable by whoever\n"
            "may read the service's log.\n") +
      event("reload", "SIGHUP was received and the code file reopened.\n") +
      event("stop", "The service begins to stop.\n") +
      event("heap",
            "At start, when the C library refused the heap settings that keep freed\n"
            "memory for the next calls: the service serves on, its large replies only\n"
            "take longer.\n") +
      event("dropped",
            "Lines waiting for the log overflowed its bounded buffer, so\n"
            ".B count\n"
            "lines were lost: a call never waits for the log.\n");
  // Without a packaged unit there is no unit name to ask the journal for, so the section ends with
  // the event list.
  if (info.unit_path.empty()) return s;
  // `.PP` leaves the indentation of the last event's entry, so that the examples belong to the
  // section as a whole.
  return s + ".PP\nThe packaged unit's log, for example:\n" +
         roff_literal(
             "journalctl -u permitd.service -g 'event=code'\n"
             "journalctl -u permitd.service -g 'user=admin' --since today");
}

std::string backup_and_restore(const ServicePageInfo& info) {
  // The command's synopsis takes two input lines because `.B` would set the placeholders in bold
  // as well; roff fills both into one output line. The `.PP` before and after it sets it apart
  // from the prose.
  std::string s =
      ".SH \"BACKUP AND RESTORE\"\n"
      "Copying the state file while the service runs gives a copy without the\n"
      "latest changes, which are still in its write-ahead log.\n"
      "Instead,\n"
      ".PP\n"
      ".B permitd backup\n"
      "\\fB\\-\\-state\\fR \\fISTATE\\fR \\fB\\-\\-to\\fR \\fIFILE\\fR\n"
      ".PP\n"
      "writes a consistent copy of the state file\n"
      ".I STATE\n"
      "into\n"
      ".IR FILE ,\n"
      "whether or not a service runs on it: every change acknowledged before the\n"
      "backup began is in the copy (SQLite's online backup, which the running\n"
      "service does not hold up).\n"
      "The copy is checked before the command succeeds.\n"
      ".I FILE\n"
      "is created with mode 0600; an existing\n"
      ".I FILE\n"
      "is refused, never overwritten.\n"
      "It exits with status 0 once the checked copy is in place.\n"
      ".PP\n"
      "To restore, stop the service, copy the backup over the state file, remove\n"
      "the write-ahead log files beside it, and start the service again.\n"
      "Copying over the existing file keeps its owner and mode.\n";
  if (info.unit_path.empty()) return s;
  // The order of the commands matters. The backup may run while the service does, but the service
  // must be stopped before its file is replaced. The old `-wal` and `-shm` files go before the
  // start, because SQLite could otherwise apply a log that belongs to the replaced database.
  return s + "With the packaged unit:\n" +
         roff_literal(
             "permitd backup --state /var/lib/permitd/state.db --to permitd-backup.db\n"
             "systemctl stop permitd.service\n"
             "cp permitd-backup.db /var/lib/permitd/state.db\n"
             "rm -f /var/lib/permitd/state.db-wal /var/lib/permitd/state.db-shm\n"
             "systemctl start permitd.service");
}

// The packaged unit: turning it on, and making the first administrator at
// its first start without the password on any command line.
std::string unit_examples() {
  // Inside `roff_literal` the commands are written as a shell reads them, with only C++ escapes:
  // `%s\\n` is `%s\n` in the page. `install` with `/dev/null` makes an empty file with its mode
  // set before the password goes in. The quoted `'EOF'` makes the shell keep the backslash at the
  // end of a line, which a unit file also takes as a continuation. The empty `ExecStart=` clears
  // the packaged command, since systemd would otherwise see two, and `daemon-reload` makes systemd
  // read the new file before the service starts.
  return "The packaged unit, as a system service on a test host:\n" +
         roff_literal("systemctl enable --now permitd.service") +
         "The same with its first administrator made at start: the password file is\n"
         "handed to the service with systemd's\n"
         ".BR LoadCredential= ,\n"
         "which makes it readable by the service's made-up user alone (\\fB%d\\fR is\n"
         "the directory of the service's credentials).\n"
         "Once the administrator exists, later starts leave it as it is.\n" +
         roff_literal(
             "install -d -m 700 /etc/permitd\n"
             "install -m 600 /dev/null /etc/permitd/admin.pw\n"
             "printf '%s\\n' 'a long password' > /etc/permitd/admin.pw\n"
             "mkdir -p /etc/systemd/system/permitd.service.d\n"
             "cat > /etc/systemd/system/permitd.service.d/admin.conf <<'EOF'\n"
             "[Service]\n"
             "LoadCredential=admin.pw:/etc/permitd/admin.pw\n"
             "ExecStart=\n"
             "ExecStart=/usr/bin/permitd --listen 127.0.0.1:20088 \\\n"
             "    --state /var/lib/permitd/state.db --admin-name admin \\\n"
             "    --admin-email admin@example.org --admin-password-file %d/admin.pw\n"
             "EOF\n"
             "systemctl daemon-reload\n"
             "systemctl enable --now permitd.service");
}

}  // namespace

// `options` is read in the order given and nothing is kept after the call. The sections are
// appended straight to `s`, so the order of the statements is the order of the page.
std::string service_man_page(std::span<const permitd::OptionInfo> options,
                             const ServicePageInfo& info) {
  // `.TH` has to come before the other macros, as it sets up the page. An empty date is passed on
  // as an empty quoted field.
  std::string s = roff_title("permitd", info.date, "permitd " + info.version);
  // Turns off hyphenation and aligns text to the left, so that option names and paths are not
  // split at a line's end and lines are not stretched with extra blanks.
  s += ".nh\n.ad l\n";
  // The form "name \- description" on one line is what the `whatis` and `apropos` index reads, so
  // it should not be broken up or given fonts.
  s += ".SH NAME\npermitd \\- stand\\-in license service for permitctl\n";
  // `.br` starts a new output line; without it roff would fill the `backup` form into the line of
  // the first one.
  s += ".SH SYNOPSIS\n.B permitd\n[\\fIoptions\\fR]\n"
       ".br\n"
       ".B permitd backup\n"
       "\\fB\\-\\-state\\fR \\fISTATE\\fR \\fB\\-\\-to\\fR \\fIFILE\\fR\n";

  // The arguments of `.BR` are split at blanks, so "LOG FORMAT" is quoted to stay one bold
  // argument; unquoted, FORMAT would become the roman part and be joined to LOG.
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
       "Verification codes are not mailed: each is written to the log as a line of\n"
       "its own, and appended to the file given with\n"
       ".BR \\-\\-code\\-file .\n"
       "The log, on standard output (so the journal under systemd), also has a line\n"
       "for every call and for each step of the service's life (see\n"
       ".BR \"LOG FORMAT\" ).\n"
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
  // Hidden options are skipped, and the others keep the order of the table, so the page's order is
  // changed there.
  for (const permitd::OptionInfo& o : options)
    if (!o.hidden) s += option_entry(o);

  // Comes after OPTIONS because its text refers to the timeout and page-size options by name.
  s += security_section();

  s += ".SH FILES\n";
  // `.TP` allows one line for the tag, so the italic placeholder and the bold option are joined
  // with font escapes. In the text below, `\fIFILE\fB\-wal\fR` changes font inside a word, which
  // shows that the suffix is added to the file's full name.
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
       "when there is none, which makes every token issued before invalid.\n"
       "Keep it readable by the service's user only (mode 0600).\n";
  // Continues the list opened above; an `.SH` placed before this call would move these entries to
  // another section.
  s += file_modes(info);
  // Only the unit file's own path comes from `info`. The address and the state path are typed here
  // and again in the unit examples, so a change to the packaged unit has to be made in both
  // places.
  if (!info.unit_path.empty()) {
    s += ".TP\n" + italic(info.unit_path) +
         "\n"
         "A systemd unit that runs the service on 127.0.0.1:20088 with its state in\n" +
         italic("/var/lib/permitd/state.db") +
         ",\n"
         "as a user made up for each start, in a sandbox.\n"
         "It is installed neither enabled nor started.\n";
  }

  // This and the next call open their own sections, which ends FILES.
  s += state_file_section();
  s += limits_section();

  // The quoted ", " is the roman argument between two bold ones; without the quotes, its blank
  // would be lost and the names would run together.
  s += ".SH SIGNALS\n"
       ".TP\n"
       ".B SIGHUP\n"
       "Reopen the file of\n"
       ".B \\-\\-code\\-file\n"
       "(creating it again when it was moved away, as log rotation does) and write\n"
       "an\n"
       ".B event=reload\n"
       "line; the service goes on serving.\n"
       "It is what\n"
       ".B systemctl reload\n"
       "sends to the packaged unit.\n"
       ".TP\n"
       ".BR SIGTERM \", \" SIGINT\n"
       "Stop: no new calls are taken, calls still running get two seconds to\n"
       "finish, and the service exits with status 0.\n"
       ".TP\n"
       ".B SIGPIPE\n"
       "Ignored: when standard output is closed, the log lines are lost and the\n"
       "service goes on serving.\n";

  s += health_and_readiness(info);
  s += log_format(info);
  s += backup_and_restore(info);

  // The quotes keep the two words one argument of `.SH`. Status 1 also covers the state file held
  // by another `permitd`, as STATE FILE says, so the two texts have to agree.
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

  // Prose and literal blocks alternate: `.RE` and `.fi` at the end of a block bring back the
  // margin and filling, so the next sentence needs no macro. The password file is again created
  // empty with its mode before it is written.
  s += ".SH EXAMPLES\n"
       "A service of one's own that keeps its state across restarts:\n" +
       roff_literal(
           "mkdir -p ~/.local/state\n"
           "permitd --listen 127.0.0.1:20088 --state ~/.local/state/permitd.db") +
       "A service for a test job, with its administrator made at start; the\n"
       "password file is made readable by its owner only before the password goes\n"
       "in:\n" +
       roff_literal(
           "install -m 600 /dev/null admin.pw\n"
           "printf '%s\\n' 'a long password' > admin.pw\n"
           "permitd --state ci.db --admin-name admin \\\n"
           "    --admin-email admin@example.org --admin-password-file admin.pw");
  // Must stay ahead of SEE ALSO, since the unit examples have no heading and belong to EXAMPLES.
  if (!info.unit_path.empty()) s += unit_examples();
  // The section number and comma form one roman argument, as in `(1),`; the last entry has no
  // comma, so a page added at the end needs one put on the line before it.
  s += ".SH \"SEE ALSO\"\n"
       ".BR permitctl (1),\n"
       ".BR systemctl (1),\n"
       ".BR journalctl (1),\n"
       ".BR systemd.exec (5),\n"
       ".BR systemd.service (5)\n";
  return s;
}

}  // namespace gendocs
