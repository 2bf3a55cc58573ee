#pragma once
// The configuration record: the service address from the configuration
// file and the token pair from the token cache.

#include <string>
#include <vector>

#include "config/token_set.h"
#include "util/result.h"

struct File {
  std::string ManagementUrl;  // the value at api.grpc_m; empty when none
  tokenSet Token;

  // Replaces both tokens.
  void SetToken(std::string accessToken, std::string refreshToken);
  // Writes `Token` to the token cache at `token_path`, private to its owner.
  // The in-memory pair stays as it is when the write fails.
  Status WriteToConf(const std::string& token_path) const;
};

// Reads the token cache at `token_path` (a missing file is an empty pair),
// then "license.conf" as YAML from the first of `config_dirs` that holds
// one (none found is no error), and gives the record.
Result<File> GetConfig(const std::string& token_path, const std::vector<std::string>& config_dirs);
