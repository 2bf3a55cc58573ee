#pragma once
// The manual page of permitd, section 1, rendered from its option table in
// roff with the man(7) macros.

#include <span>
#include <string>

#include "permitd/options/options.h"

namespace gendocs {

struct ServicePageInfo {
  std::string version;    // shown in the page footer
  std::string date;       // "2025-03-01", or empty
  std::string unit_path;  // the installed systemd unit; empty: none
};

// The whole page: what the service does, each option in the table's order
// (hidden ones, which are for tests, left out), the files, the signals, the
// exit status and a persistent local service.
std::string service_man_page(std::span<const permitd::OptionInfo> options,
                             const ServicePageInfo& info);

}  // namespace gendocs
