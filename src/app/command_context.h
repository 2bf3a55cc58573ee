#pragma once
// What a command's action may use of the front end, and nothing more: the
// standard streams, the two client builders, the login, and forgetting the
// login for the command that logs out. `Instance` makes one; it lives as
// long as the command tree.

#include <functional>
#include <string>

#include "cli/command.h"
#include "rpc/client.h"
#include "util/io.h"
#include "util/result.h"

struct CommandContext {
  Input& in;    // standard input, for prompts
  Output& out;  // standard output
  // The public client (Instance::authGRPCCallInit).
  std::function<Result<rpc::Client>()> public_client;
  // The authenticated client (Instance::grpcCallInit).
  std::function<Result<rpc::Client>()> authenticated_client;
  // Logs in and stores the token pair (Instance::loginInternal).
  std::function<Status(const std::string& username, const std::string& password)> login;
  // Empties the cached token pair and rewrites its file (TokenCache::forget).
  std::function<Status()> forget_login;
};

// Adds the program's commands under `root`; their actions use `ctx`.
using RegisterCommands = void (*)(cli::Command& root, CommandContext& ctx);
