#pragma once
// Runs the whole front end in process against a FakeService: a private
// token cache and configuration directory, in-memory standard streams and a
// fixed clock.
//
//   CliHarness h;                      // fake running, fresh token cached
//   h.fake.reply("GetUserInfo", info);
//   auto r = h.run({"user", "info"});
//   EXPECT_EQ(r.status, 0);
//   EXPECT_EQ(r.out, h.banner() + "ID: ...\n");

#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_service.h"
#include "support/temp_dir.h"

struct CliRun {
  int status = 0;
  std::string out;
  std::string err;
};

class CliHarness {
 public:
  // Starts the fake, points the configuration at it and, unless
  // `logged_in` is false, caches a token that is fresh at `now`.
  explicit CliHarness(bool logged_in = true);

  CliRun run(const std::vector<std::string>& args, const std::string& stdin_bytes = "");

  // "ZEL Controller: 127.0.0.1:<port>\n"
  std::string banner() const;

  // A syntactically valid access token (alg "none") whose exp is `exp`.
  static std::string token_expiring_at(std::int64_t exp);

  // The token cache file: reading and seeding it.
  std::string token_path() const { return dir_ / "zelc.token"; }
  std::string read_token_cache() const;
  void write_token_cache(const std::string& content) const;
  // Writes {"AccessToken":access,"RefreshToken":refresh}.
  void cache_tokens(const std::string& access, const std::string& refresh) const;

  // The working directory for files the program writes (exports).
  const std::string& dir() const { return dir_.path(); }

  FakeService fake;
  std::int64_t now = 1'700'000'000;

 private:
  TempDir dir_{"permitctl-cli"};
};
