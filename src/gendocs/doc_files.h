#pragma once
// The documents generated from the command tree at build time: the manual
// page and the completion scripts for bash, zsh and fish, under the file
// names each shell looks for.

#include <string>
#include <vector>

#include "cli/command.h"
#include "gendocs/man_page.h"
#include "util/result.h"

namespace gendocs {

struct DocFile {
  std::string name;  // "permitctl.1", "permitctl.bash", "_permitctl", "permitctl.fish"
  std::string content;
};

std::vector<DocFile> render_docs(const cli::Command& root, const ManPageInfo& info);

// Writes every file into the existing directory `dir`, replacing what is
// there; stops at the first failure ("open /dir/name: permission denied").
Status write_docs(const std::string& dir, const std::vector<DocFile>& files);

}  // namespace gendocs
