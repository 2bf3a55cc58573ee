#include <ctime>
#include <unistd.h>

#include "app/instance.h"
#include "commands/command_table.h"

int main(int argc, char** argv) {
  FdOutput out(STDOUT_FILENO);
  FdOutput err(STDERR_FILENO);
  FdInput in(STDIN_FILENO);
  Env env{in, out, err, [] { return static_cast<std::int64_t>(std::time(nullptr)); }};
  int status = run_cli(env, cli::Args(argv + 1, argv + argc), register_commands);
  // Everything is written and the token cache is on disk: skip the teardown
  // of the network library's threads and caches.
  _exit(status);
}
