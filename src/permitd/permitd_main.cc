#include "permitd/permitd_main.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "permitd/grpc_service.h"
#include "permitd/options.h"
#include "permitd/request_log.h"
#include "permitd/secure_random.h"
#include "permitd/server.h"
#include "permitd/service_state.h"
#include "util/read_file.h"
#include "util/sys_error.h"

namespace permitd {
namespace {
constexpr size_t kMinKeyBytes = 32;

// Closes the descriptor it holds when it goes out of scope.
struct OwnedFd {
  int fd = -1;
  OwnedFd() = default;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

int fail_with(Output& err, std::string_view message, int status) {
  err.write("permitd: ");
  err.write(message);
  err.write("\n");
  err.flush();
  return status;
}
}  // namespace

Result<std::string> read_key_file(const std::string& path) {
  auto content = read_whole_file(path);
  if (!content.ok()) return content.error();
  std::string key = std::move(content.value());
  // A key written with an editor or echo ends in a line end that is not
  // meant to be part of it.
  if (!key.empty() && key.back() == '\n') key.pop_back();
  if (!key.empty() && key.back() == '\r') key.pop_back();
  if (key.size() < kMinKeyBytes)
    return make_error("key file " + path + ": the key must be at least " +
                      std::to_string(kMinKeyBytes) + " bytes");
  return key;
}

int run_permitd(const std::vector<std::string>& args, Output& out, Output& err) {
  auto options = parse_options(args);
  if (!options.ok()) {
    fail_with(err, options.message(), 2);
    err.write("Try 'permitd --help' for the options.\n");
    err.flush();
    return 2;
  }
  if (options->help) {
    out.write(usage_text());
    out.flush();
    return 0;
  }

  std::string key;
  if (options->key_file.empty()) {
    key = random_bytes(kMinKeyBytes);
  } else {
    auto k = read_key_file(options->key_file);
    if (!k.ok()) return fail_with(err, k.message(), 1);
    key = std::move(k.value());
  }

  // Declared in this order so that the output is flushed before its
  // descriptor is closed.
  OwnedFd code_fd;
  std::unique_ptr<FdOutput> code_file;
  if (!options->code_file.empty()) {
    // Codes are secrets of a sort, so the file is readable by its owner only.
    code_fd.fd = ::open(options->code_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (code_fd.fd < 0) return fail_with(err, path_error("open", options->code_file, errno), 1);
    code_file = std::make_unique<FdOutput>(code_fd.fd);
  }

  // Blocked before the server makes its threads, so that they inherit the
  // mask and the signals reach only the sigwait below.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  Clock clock = system_clock();
  ServiceState state(key, std::chrono::seconds(options->token_ttl_seconds), clock);
  if (options->preload_licenses > 0) state.preload_licenses(options->preload_licenses);
  LineLog log(out, code_file.get());
  LicenseService service(state, log, clock);

  auto running = start_server(options->listen, &service);
  if (!running.ok()) return fail_with(err, running.message(), 1);
  log.line("permitd listening on " + running->address);

  int sig = 0;
  while (sigwait(&stop_signals, &sig) != 0) {
  }
  log.line(std::string("permitd stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
  // Calls still running get a moment to finish before they are cancelled.
  running->server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
  running->server->Wait();
  return 0;
}

}  // namespace permitd
