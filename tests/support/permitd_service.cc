/*
 * Runs permitd as a child process for a test and scripts the terminal dialogues that depend on it.
 * The constructor starts it in its own sandbox on port 0 and reads the port actually bound from
 * its start line. Later calls read the same captured output: `code_for` waits there for a code,
 * which `setup_admin` types into a second program running in the caller's sandbox. Passwords are
 * sent only once the terminal has stopped echoing.
 */
#include "support/permitd_service.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace e2e {
namespace {

// The text after the last `prefix` in `out`, up to the end of its line.
std::string rest_of_line(const std::string& out, const std::string& prefix) {
  size_t at = out.rfind(prefix);
  if (at == std::string::npos) return "";
  at += prefix.size();
  // Without a newline, `find` gives npos and the oversized length makes `substr` stop at the end
  // of `out`.
  return out.substr(at, out.find('\n', at) - at);
}

// Waits until the program has turned echo off on its terminal.
bool echo_turned_off(Session& s) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    auto t = s.terminal_settings();
    // Missing settings (no terminal, or already closed) count as not yet off, so that case ends in
    // false after the full ten seconds.
    if (t && !(t->c_lflag & ECHO)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

// The address in the start line "time=… event=start … listen=HOST:PORT …".
std::string permitd_start_address(const std::string& out) {
  const size_t line = out.find(" event=start ");
  if (line == std::string::npos) return "";
  const std::string lead = " listen=";
  size_t at = out.find(lead, line);
  if (at == std::string::npos) return "";
  at += lead.size();
  return out.substr(at, out.find_first_of(" \n", at) - at);
}

std::string permitd_path() {
  const char* dir = std::getenv("PERMITCTL_BUILD_DIR");
  return dir == nullptr ? "" : std::string(dir) + "/src/permitd/permitd";
}

PermitdService::PermitdService(std::vector<std::string> extra_args,
                               std::vector<std::string> wrapper) {
  RunOptions o;
  o.program = permitd_path();
  o.args = {"--listen", "127.0.0.1:0"};
  o.args.insert(o.args.end(), extra_args.begin(), extra_args.end());
  if (!wrapper.empty()) {
    o.args.insert(o.args.begin(), o.program);
    o.args.insert(o.args.begin(), wrapper.begin() + 1, wrapper.end());
    o.program = wrapper.front();
  }
  // This deadline covers the service's whole life and also caps each later `expect`, so the
  // default 20 seconds could cut a long test short.
  o.timeout = std::chrono::seconds(600);
  session_ = box_.start(o);
  if (!session_) {
    ADD_FAILURE() << "permitd did not start: " << o.program;
    return;
  }
  // Output arrives in pieces; the second `expect` waits for the line's end so that the port is not
  // read half-written. On failure `address_` stays empty and `ok()` is false.
  if (!session_->expect(" event=start ") || !session_->expect("\n")) {
    ADD_FAILURE() << "permitd did not report its address";
    return;
  }
  address_ = permitd_start_address(session_->out());
}

std::string PermitdService::code_for(const std::string& email) {
  const std::string lead = " event=code email=" + email + " code=";
  if (!session_ || !session_->expect(lead) || !session_->expect("\n")) {
    ADD_FAILURE() << "no verification code for " << email;
    return "";
  }
  return rest_of_line(session_->out(), lead);
}

::testing::AssertionResult PermitdService::answer_login(Session& s, const std::string& username,
                                                        const std::string& password) {
  if (auto r = s.expect("Please Enter Your username: \n"); !r) return r;
  s.send(username + "\n");
  if (auto r = s.expect("Please Enter Your password: \n"); !r) return r;
  // The prompt can show up before echo is switched off; a password sent in between would be echoed
  // into the terminal output.
  if (!echo_turned_off(s)) return ::testing::AssertionFailure() << "echo stayed on";
  s.send(password + "\n");
  return ::testing::AssertionSuccess();
}

RunResult PermitdService::setup_admin(Sandbox& box, const std::vector<std::string>& args,
                                      const std::string& email, const std::string& username,
                                      const std::string& password) {
  RunOptions o;
  o.args = args;
  o.terminal = true;
  auto s = box.start(o);
  if (!s) {
    RunResult failed;
    failed.setup_error = "could not start permitctl";
    return failed;
  }
  auto step = [&](const std::string& prompt, const std::string& answer) {
    EXPECT_TRUE(s->expect(prompt));
    s->send(answer + "\n");
  };
  step("Enter Admin Email: ", email);
  // `code_for` runs before `step` is entered, so the code is awaited first and the prompt matched
  // afterwards. The email must already have been sent.
  step("Enter Email Verification Code: ", code_for(email));
  step("Enter Admin Username: ", username);
  EXPECT_TRUE(s->expect("Enter Admin Password: \n"));
  EXPECT_TRUE(echo_turned_off(*s));
  s->send(password + "\n");
  return s->wait();
}

}  // namespace e2e
