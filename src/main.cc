#include <unistd.h>
#include <ctime>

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
  int status = run_cli(env, cli::Args(argv + 1, argv + argc), register_commands);
  out.flush();
  err.flush();
  // Everything is written and the token cache is on disk: skip the teardown
  // of the network library's threads and caches.
  _exit(status);
}
