#pragma once
// The command line of permitd.

#include <cstdint>
#include <string>
#include <vector>

#include "util/result.h"

namespace permitd {

struct Options {
  std::string listen = "127.0.0.1:20088";
  int64_t token_ttl_seconds = 3600;
  std::string key_file;   // empty: a random key made at start
  uint64_t preload_licenses = 0;
  std::string code_file;  // empty: codes are only printed
  bool help = false;
};

// Parses the arguments after the program name. Each option takes its value
// as the next argument or after "=".
Result<Options> parse_options(const std::vector<std::string>& args);

std::string usage_text();

}  // namespace permitd
