#pragma once
// The command line of permitd. The options are one table: parsing, the help
// text and the manual page are all made from it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace permitd {

struct OptionInfo {
  std::string_view name;        // "--listen"; "-h, --help" for one with a short form
  std::string_view value_name;  // empty for flags without value
  std::string_view help;        // lines after the first start with '\n'
  bool hidden;                  // for tests only: left out of the help
};

// Every option, in the order the help shows them.
std::span<const OptionInfo> option_table();

enum class Command {
  kServe,   // permitd [options]
  kBackup,  // permitd backup --state FILE --to FILE
};

struct Options {
  Command command = Command::kServe;
  std::string listen = "127.0.0.1:20088";  // host:port; ":PORT" becomes "0.0.0.0:PORT"
  int64_t token_ttl_seconds = 3600;
  std::string key_file;    // empty: a random key made at start (or the state file's)
  std::string state_file;  // empty: everything stays in memory
  std::string admin_name;  // the three admin_* are all set or all empty
  std::string admin_email;
  std::string admin_password_file;
  uint64_t preload_licenses = 0;
  std::string code_file;        // empty: codes are only printed
  std::string test_clock_file;  // empty: the system clock alone
  std::string backup_to;        // the backup command's --to
  // Limits on what one client may cost (see the transport's guard).
  int64_t idle_timeout_seconds = 300;
  int64_t client_timeout_seconds = 10;
  int64_t max_connections = 512;
  uint64_t max_page_size = 1000;
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program name: the backup command when the
// first is "backup", else the options of the service. Each option takes its
// value as the next argument or after "=".
Result<Options> parse_options(const std::vector<std::string>& args);

// The help, made from option_table() without the hidden options.
std::string usage_text();

// What the start line says a listen address reaches: "all IPv4 interfaces"
// for 0.0.0.0, "all interfaces" for [::], else the host itself.
std::string listen_scope(std::string_view listen);

// "permitd <version>\n"
std::string version_text();

}  // namespace permitd
