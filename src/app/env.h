#pragma once
// Everything outside the process that the front end touches, passed in so
// that every behaviour can be driven in process. `main` wires the real ones.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rpc/proxy_settings.h"
#include "util/io.h"

struct Env {
  Input& in;
  Output& out;
  Output& err;
  std::function<std::int64_t()> now;  // seconds since 1970-01-01 UTC
  std::string token_path = "/var/run/zelc.token";
  std::vector<std::string> config_dirs = {"./config", "/etc/zel/controller/config"};
  rpc::ProxySettings proxy{};  // the environment's proxy variables
};
