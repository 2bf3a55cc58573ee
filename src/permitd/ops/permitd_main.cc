#include "permitd/ops/permitd_main.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "permitd/base/clock_file.h"
#include "permitd/base/secure_random.h"
#include "permitd/ops/readiness_notice.h"
#include "permitd/options/options.h"
#include "permitd/service/grpc_service.h"
#include "permitd/service/request_log.h"
#include "permitd/service/request_log_interceptor.h"
#include "permitd/state/backup.h"
#include "permitd/state/service_state.h"
#include "permitd/state/state_file.h"
#include "permitd/transport/peer_directory.h"
#include "permitd/transport/server.h"
#include "util/read_file.h"

namespace permitd {
namespace {
// Both the shortest key taken from a file and the length of the random ones made here, so a
// generated key meets the same rule.
constexpr size_t kMinKeyBytes = 32;

// Hands `status` back so that a caller can report and return in one statement.
int fail_with(Output& err, std::string_view message, int status) {
  err.write("permitd: ");
  err.write(message);
  err.write("\n");
  err.flush();
  return status;
}

const char* signal_name(int sig) {
  // run_permitd waits for just three signals, so one that is neither SIGINT nor SIGTERM is SIGHUP.
  return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
}

int run_backup(const Options& options, Output& out, Output& err) {
  if (Status s = backup_state_file(options.state_file, options.backup_to); !s.ok())
    return fail_with(err, s.message(), 1);
  out.write("backup of " + options.state_file + " written to " + options.backup_to + "\n");
  out.flush();
  return 0;
}
}  // namespace

Result<std::string> read_key_file(const std::string& path) {
  auto content = read_whole_file(path);
  if (!content.ok()) return content.error();
  std::string key = std::move(content.value());
  // A key written with an editor or echo ends in a line end that is not
  // meant to be part of it.
  if (!key.empty() && key.back() == '\n') key.pop_back();
  // Tested after the newline, so that "\r\n" goes as one line end. Only one is dropped: a key
  // followed by "\n\n" keeps the first newline as part of it.
  if (!key.empty() && key.back() == '\r') key.pop_back();
  if (key.size() < kMinKeyBytes)
    return make_error("key file " + path + ": the key must be at least " +
                      std::to_string(kMinKeyBytes) + " bytes");
  return key;
}

Result<std::string> read_password_file(const std::string& path) {
  auto content = read_whole_file(path);
  if (!content.ok()) return content.error();
  // Without a newline find gives npos and substr takes the whole content, so a file lacking a line
  // end works. Later lines are ignored, even when the first is empty.
  std::string password = content.value().substr(0, content.value().find('\n'));
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) return make_error("password file " + path + ": the first line is empty");
  return password;
}

void raise_descriptor_limit() {
  // Every connection is a descriptor; the usual soft limit of 1,024 is far
  // below what the system allows a service.
  rlimit r{};
  // A process may raise its soft limit up to the hard one without privileges. If the call fails,
  // the old limit stays in force and the service starts anyway.
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

int run_permitd(const std::vector<std::string>& args, Output& out, Output& err,
                const Surroundings& around) {
  auto options = parse_options(args);
  if (!options.ok()) {
    fail_with(err, options.message(), 2);
    err.write("Try 'permitd --help' for the options.\n");
    err.flush();
    return 2;
  }
  if (options->help || options->version) {
    out.write(options->help ? usage_text() : version_text());
    out.flush();
    return 0;
  }
  if (options->command == Command::kBackup) return run_backup(*options, out, err);
  // A reader of the log that goes away (`permitd | head`) must not end the
  // service: writes to it then fail quietly instead.
  ::signal(SIGPIPE, SIG_IGN);
  raise_descriptor_limit();

  NewAccount first_admin;
  // The parser takes the three admin options together or not at all, so the name stands for all of
  // them. Reading the password here lets a bad file end the start before the state file is opened.
  if (!options->admin_name.empty()) {
    auto password = read_password_file(options->admin_password_file);
    if (!password.ok()) return fail_with(err, password.message(), 1);
    first_admin.username = options->admin_name;
    first_admin.email = options->admin_email;
    first_admin.password = std::move(password.value());
  }

  // Stays null when all state is in memory. Declared before the ServiceState that is given a
  // reference to it, so that it is destroyed later.
  std::unique_ptr<StateFile> state_file;
  if (!options->state_file.empty()) {
    auto f = StateFile::open(options->state_file);
    if (!f.ok()) return fail_with(err, f.message(), 1);
    state_file = std::move(f.value());
  }

  std::string key;
  if (!options->key_file.empty()) {
    // A key file takes precedence over the key kept with the state.
    auto k = read_key_file(options->key_file);
    if (!k.ok()) return fail_with(err, k.message(), 1);
    key = std::move(k.value());
  } else if (state_file) {
    // Kept with the state, so that tokens issued before a restart still work.
    auto k = state_file->signing_key(random_bytes(kMinKeyBytes));
    if (!k.ok()) return fail_with(err, k.message(), 1);
    key = std::move(k.value());
  } else {
    // This key lasts only as long as the process: what was signed under it no longer verifies
    // after a restart.
    key = random_bytes(kMinKeyBytes);
  }

  // Blocked before the server makes its threads, so that they inherit the
  // mask and the signals reach only the sigwait below.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  Clock clock = options->test_clock_file.empty() ? system_clock()
                                                 : clock_moved_by_file(options->test_clock_file);
  const std::chrono::seconds ttl(options->token_ttl_seconds);
  std::unique_ptr<ServiceState> state_ptr;
  if (state_file) {
    auto loaded = ServiceState::with_file(key, ttl, clock, *state_file);
    if (!loaded.ok()) return fail_with(err, loaded.message(), 1);
    state_ptr = std::move(loaded.value());
  } else {
    state_ptr = std::make_unique<ServiceState>(key, ttl, clock);
  }
  ServiceState& state = *state_ptr;
  state.set_max_page_size(options->max_page_size);
  if (options->preload_licenses > 0) state.preload_licenses(options->preload_licenses);

  // The log's writer outlives the server, whose calls write to it.
  LineLog log(out, clock, around.log_fd);
  if (!options->code_file.empty()) {
    if (Status s = log.open_code_file(options->code_file); !s.ok())
      return fail_with(err, s.message(), 1);
  }
  if (state_file) log.event("state", {{"file", options->state_file}});
  if (!first_admin.username.empty()) {
    // An error ends the start. A successful false is passed over without a log line, since then no
    // administrator was made.
    auto made = state.bootstrap_admin(first_admin);
    if (!made.ok()) return fail_with(err, "--admin-name: " + made.error().message, 1);
    if (made.value()) log.event("admin", {{"user", first_admin.username}});
  }
  LicenseService service(state, log);

  TransportLimits limits;
  limits.idle_timeout = std::chrono::seconds(options->idle_timeout_seconds);
  const std::chrono::seconds slow(options->client_timeout_seconds);
  // The one --client-timeout value serves as all four deadlines for a slow client.
  limits.guard.settings_ack_timeout = limits.guard.frame_timeout = slow;
  limits.guard.request_timeout = limits.guard.stalled_reply_timeout = slow;
  // The parser caps this at 100,000,000, so it fits an int.
  limits.guard.max_connections = static_cast<int>(options->max_connections);
  PeerDirectory peers;
  Interceptors interceptors;
  // The lambdas hold references to `peers` and `state`, which must therefore outlive the server
  // that calls them.
  interceptors.push_back(std::make_unique<CallLogInterceptorFactory>(
      log,
      CallLogSources{[&peers](std::string_view peer) { return peers.find(peer); },
                     [&state](const Authorization& auth) { return state.caller_name(auth); }}));
  auto running = start_server(options->listen, &service, limits, &peers, std::move(interceptors));
  if (!running.ok()) return fail_with(err, running.message(), 1);
  // gRPC gives null here when its health service is not enabled.
  if (auto* health = running->server->GetHealthCheckService())
    health->SetServingStatus(license::LicenseManager::service_full_name(), true);
  // The address is taken from the running server, not from the options, because port 0 leaves the
  // choice of port open until then.
  log.event("start", {{"version", PERMITD_VERSION},
                      {"listen", running->address},
                      {"addresses", listen_scope(running->address)}});
  if (!running->heap_kept)
    log.event("heap", {{"error", "the C library refused the settings that keep freed memory"}});
  notify_service_manager(around.notify_socket, "READY=1");

  int sig = 0;
  for (;;) {
    // sigwait returns an error number on failure and `sig` is then not to be relied on, so the
    // wait starts again.
    if (sigwait(&signals, &sig) != 0) continue;
    if (sig != SIGHUP) break;
    // Log rotation moves the code file away and asks for a new one.
    std::vector<LogField> fields{{"signal", "SIGHUP"}};
    if (!options->code_file.empty()) {
      fields.emplace_back("code_file", options->code_file);
      // A failure is only logged and the service goes on, whereas the same failure at start ends
      // the process.
      if (Status s = log.open_code_file(options->code_file); !s.ok())
        fields.emplace_back("error", s.message());
    }
    log.event("reload", fields);
  }
  notify_service_manager(around.notify_socket, "STOPPING=1");
  log.event("stop", {{"signal", signal_name(sig)}});
  // Calls still running get a moment to finish before they are cancelled.
  running->stop(std::chrono::seconds(2));
  return 0;
}

}  // namespace permitd
