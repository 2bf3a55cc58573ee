/*
 * Prepares the process, wraps standard output and error, and exits with the status that
 * run_permitd returns.
 */
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "permitd/ops/permitd_main.h"
#include "start/process_start.h"
#include "util/io.h"

int main(int argc, char** argv) {
  if (!start_process()) return 1;
  FdOutput out(STDOUT_FILENO);
  FdOutput err(STDERR_FILENO);
  permitd::Surroundings around;
  around.log_fd = STDOUT_FILENO;
  // getenv gives null for an unset variable; notify_socket then stays empty.
  if (const char* socket = std::getenv("NOTIFY_SOCKET")) around.notify_socket = socket;
  return permitd::run_permitd(std::vector<std::string>(argv + 1, argv + argc), out, err, around);
}
