#pragma once
// The stand-in service permitd, started for a test on a free loopback port
// in a sandbox of its own, with helpers for what its tests keep doing: read
// the verification codes it prints and go through the first-run guide.

#include <memory>
#include <string>
#include <vector>

#include "support/process_runner.h"

namespace e2e {

// $PERMITCTL_BUILD_DIR/src/permitd/permitd
std::string permitd_path();

// The address of permitd's start line "time=… event=start … listen=HOST:PORT
// …" in `out`; empty when there is none.
std::string permitd_start_address(const std::string& out);

class PermitdService {
 public:
  // Starts permitd with `extra_args` besides --listen, run through the
  // command `wrapper` when one is given (as {"prlimit", "--nofile=256:256"});
  // failures are test failures (check `ok()`).
  explicit PermitdService(std::vector<std::string> extra_args = {},
                          std::vector<std::string> wrapper = {});
  bool ok() const { return !address_.empty(); }

  const std::string& address() const { return address_; }
  // A license.conf pointing at it.
  std::string config() const { return "api:\n  grpc_m: " + address_ + "\n"; }
  // "ZEL Controller: <address>\n"
  std::string banner() const { return "ZEL Controller: " + address_ + "\n"; }

  // The running permitd (or its wrapper, which execs it).
  Session& session() { return *session_; }

  // The next verification code permitd prints for `email`, waiting for it.
  std::string code_for(const std::string& email);

  // Runs `args` in `box` on a terminal through the first-run guide, making
  // the administrator `username` with `password` and `email`, and gives the
  // run's result (the command itself runs after the guide's login).
  RunResult setup_admin(Sandbox& box, const std::vector<std::string>& args,
                        const std::string& email, const std::string& username,
                        const std::string& password);

  // Answers the interactive login of a session that is at its user-name
  // prompt, waiting for echo to be off before typing the password.
  static ::testing::AssertionResult answer_login(Session& s, const std::string& username,
                                                 const std::string& password);

 private:
  Sandbox box_;
  std::unique_ptr<Session> session_;
  std::string address_;
};

}  // namespace e2e
