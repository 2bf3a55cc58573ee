#pragma once
// The documentation generator run at build time:
//
//   permitctl-gendocs --out DIR [--version V] [--date YYYY-MM-DD]
//                     [--example-config PATH]
//
// writes the manual page and the bash, zsh and fish completion scripts of
// the program's real command tree into DIR.

#include <string>
#include <vector>

#include "util/io.h"

namespace gendocs {

// Gives the exit status: 0 when every file was written, 1 on a failure, 2
// on a usage error. Reports go to `err`.
int run_gendocs(const std::vector<std::string>& args, Output& out, Output& err);

}  // namespace gendocs
