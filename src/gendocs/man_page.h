#pragma once
// The manual page of the program, section 1, rendered from its command tree
// in roff with the man(7) macros.

#include <functional>
#include <string>
#include <vector>

#include "cli/command.h"

namespace gendocs {

// What the page says beyond the command tree: the release, and the files
// and defaults the program works with.
struct ManPageInfo {
  std::string version;  // "0.1.0"; shown in the page footer
  std::string date;     // "2025-03-01", or empty
  std::string default_server = "127.0.0.1:20088";
  std::string config_name = "license.conf";
  std::vector<std::string> config_dirs;        // searched in this order
  std::vector<std::string> config_extensions;  // tried before the bare name
  std::string token_path;
  std::string example_config;  // path of the installed sample; empty: none
  // Whether the login gate runs before the command's action; when unset,
  // the page says nothing about the gate per command.
  std::function<bool(const cli::Command&)> gated;
};

// The whole page. Every command below the root gets its own subsection,
// depth first with siblings sorted by name (the order help lists them in),
// with its texts, usage, example and local flags.
std::string man_page(const cli::Command& root, const ManPageInfo& info);

}  // namespace gendocs
