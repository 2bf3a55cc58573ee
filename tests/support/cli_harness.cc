#include "support/cli_harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/env.h"
#include "app/instance.h"
#include "util/io.h"

namespace {

std::string b64url(const std::string& in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned val = 0;
  int bits = 0;
  for (unsigned char c : in) {
    val = (val << 8) | c;
    bits += 8;
    while (bits >= 6) {
      out += abc[(val >> (bits - 6)) & 63];
      bits -= 6;
    }
  }
  if (bits > 0) out += abc[(val << (6 - bits)) & 63];
  return out;
}

}  // namespace

CliHarness::CliHarness(bool logged_in) {
  char tmpl[] = "/tmp/permitctl-cli-XXXXXX";
  char* d = mkdtemp(tmpl);
  if (d == nullptr) ADD_FAILURE() << "mkdtemp failed";
  dir_ = d ? d : "/tmp";
  std::filesystem::create_directories(dir_ + "/config");
  std::ofstream(dir_ + "/config/license.conf") << "api:\n  grpc_m: " << fake.address() << "\n";
  if (logged_in) cache_tokens(token_expiring_at(now + 3600), "refresh-1");
}

CliHarness::~CliHarness() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string CliHarness::banner() const { return "ZEL Controller: " + fake.address() + "\n"; }

std::string CliHarness::token_expiring_at(std::int64_t exp) {
  return b64url(R"({"alg":"none","typ":"JWT"})") + "." +
         b64url(R"({"sub":"u-1","exp":)" + std::to_string(exp) + "}") + ".";
}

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
  env.config_dirs = {dir_ + "/config"};
  // Exported files land in the working directory: make it ours for the run.
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  CliRun r;
  r.status = run_cli(env, args);
  std::filesystem::current_path(old);
  r.out = out.data;
  r.err = err.data;
  return r;
}
