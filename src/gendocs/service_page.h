#pragma once
// The manual page of permitd, section 1, rendered from its option table in
// roff with the man(7) macros.

#include <span>
#include <string>
#include <string_view>

namespace gendocs {

// One option as permitd's own table describes it.
struct ServiceOption {
  std::string_view name;        // without the leading hyphens: "listen"
  std::string_view value_name;  // "ADDR"; empty for an option without a value
  std::string_view help;        // may span lines
};

struct ServicePageInfo {
  std::string version;  // shown in the page footer
  std::string date;     // "2025-03-01", or empty
  std::string unit_path;  // the installed systemd unit; empty: none
};

// The whole page: what the service does, each option in the table's order,
// the files, the signals, the exit status and a persistent local service.
std::string service_man_page(std::span<const ServiceOption> options, const ServicePageInfo& info);

}  // namespace gendocs
