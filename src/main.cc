#include <unistd.h>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "app/instance.h"
#include "commands/command_table.h"
#include "start/process_start.h"

int main(int argc, char** argv) {
  if (!start_process()) return 1;
  FdOutput out_fd(STDOUT_FILENO);
  FdOutput err_fd(STDERR_FILENO);
  EscapingOutput out(out_fd);  // outside text is shown, never obeyed by the terminal
  EscapingOutput err(err_fd);
  FdInput in(STDIN_FILENO);
  Env env{in, out, err, [] { return static_cast<std::int64_t>(std::time(nullptr)); }};
  // The proxy variables the network library has always honoured.
  auto var = [](const char* name) {
    const char* v = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): no threads yet
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  };
  env.proxy = {var("grpc_proxy"), var("https_proxy"), var("http_proxy"), var("no_grpc_proxy"),
               var("no_proxy")};
  int status = run_cli(env, cli::Args(argv + 1, argv + argc), register_commands);
  out.flush();
  err.flush();
  // Everything is written and the token cache is on disk: skip the teardown
  // of the network library's threads and caches.
  _exit(status);
}
