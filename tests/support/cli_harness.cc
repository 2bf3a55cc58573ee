/*
 * Drives run_cli in process, giving each run its own streams and Env while the fake service and
 * the token cache file carry state from one run to the next. A test can therefore seed the cache,
 * run a command and read back what it left.
 */
#include "support/cli_harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/env.h"
#include "app/instance.h"
#include "commands/command_table.h"
#include "util/base64url.h"
#include "util/io.h"

CliHarness::CliHarness(bool logged_in) {
  if (dir_.path().empty()) ADD_FAILURE() << "no temporary directory";
  dir_.write("config/license.conf", "api:\n  grpc_m: " + fake.address() + "\n");
  // With the default clock of 1700000000 the token expires at 1700003600; changing `now`
  // afterwards does not reissue it.
  if (logged_in) cache_tokens(token_expiring_at(now + 3600), "refresh-1");
}

std::string CliHarness::banner() const { return "ZEL Controller: " + fake.address() + "\n"; }

std::string CliHarness::token_expiring_at(std::int64_t exp) {
  // The closing dot leaves the third JWT part, the signature, empty.
  return base64url_encode(R"({"alg":"none","typ":"JWT"})") + "." +
         base64url_encode(R"({"sub":"u-1","exp":)" + std::to_string(exp) + "}") + ".";
}

// A missing file reads as an empty string.
std::string CliHarness::read_token_cache() const {
  std::ifstream f(token_path(), std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void CliHarness::write_token_cache(const std::string& content) const {
  std::ofstream(token_path(), std::ios::binary | std::ios::trunc) << content;
}

void CliHarness::cache_tokens(const std::string& access, const std::string& refresh) const {
  write_token_cache(R"({"AccessToken":")" + access + R"(","RefreshToken":")" + refresh + R"("})");
}

CliRun CliHarness::run(const std::vector<std::string>& args, const std::string& stdin_bytes) {
  StringInput in(stdin_bytes);
  StringOutput out;
  StringOutput err;
  std::int64_t fixed = now;
  Env env{in, out, err, [fixed] { return fixed; }};
  env.token_path = token_path();
  env.config_dirs = {dir_ / "config"};
  // Exported files land in the working directory: make it ours for the run.
  auto old = std::filesystem::current_path();
  // The working directory belongs to the whole process, so runs must not overlap.
  std::filesystem::current_path(dir_.path());
  CliRun r;
  r.status = run_cli(env, args, register_commands);
  std::filesystem::current_path(old);
  r.out = out.data;
  r.err = err.data;
  return r;
}
