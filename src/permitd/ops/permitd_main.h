#pragma once
// The whole program behind main: parse the options, then either back a
// state file up or set up the service, serve until SIGINT or SIGTERM
// (SIGHUP reopens the code file), and give the exit status.

#include <string>
#include <vector>

#include "util/io.h"
#include "util/result.h"

namespace permitd {

// What the process finds around it besides its arguments.
struct Surroundings {
  int log_fd = -1;            // the descriptor behind `out`, for the log's writer
  std::string notify_socket;  // the service manager's NOTIFY_SOCKET; empty outside one
};

// `args` without the program name. Blocks SIGINT, SIGTERM and SIGHUP in the
// calling thread (and so in every thread the server starts) and waits for
// them.
int run_permitd(const std::vector<std::string>& args, Output& out, Output& err,
                const Surroundings& around = {});

// The signing key from `path`: its bytes without one trailing line end,
// at least 32 of them (the size of the HMAC-SHA256 output).
Result<std::string> read_key_file(const std::string& path);

// The first line of `path`, without its line end; it must not be empty.
Result<std::string> read_password_file(const std::string& path);

}  // namespace permitd
