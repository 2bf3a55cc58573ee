#pragma once
// The front end's state for one process: the command tree, the configuration
// record with its token pair, the server address and the credentials left by
// the first-run setup guide.

#include <memory>
#include <string>

#include "app/command_context.h"
#include "app/env.h"
#include "app/token_cache.h"
#include "cli/command.h"
#include "config/file.h"
#include "rpc/client.h"
#include "util/result.h"

struct Instance {
  explicit Instance(Env& e) : env(e) {}
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  Env& env;
  std::unique_ptr<cli::Command> rootCmd;
  File conf;
  std::string grpcServer;
  // Kept as state of the process on purpose: the setup guide leaves the new
  // administrator's credentials here, the gate's next step logs in with them,
  // and they are never cleared.
  std::string loginU;
  std::string loginP;

  // Hands the arguments (less the program name) to the framework.
  Status Execute(const cli::Args& args);

  // Creates the root command with the login gate as its pre-run hook, has
  // `register_commands` add the program's commands (the `user` group, then
  // `license`) and adds the framework's own.
  void buildCommandTree(RegisterCommands register_commands);

  // The login gate, the root's pre-run hook, and its parts.
  Status gate(cli::Command& cmd);
  bool shouldSkipPreRun(const cli::Command* cmd) const;
  Status login();
  Status loginInternal(const std::string& username, const std::string& password);

  // The public client (no credentials) and the authenticated client, which
  // attaches the cached access token to every call and clears the token pair
  // when the service rejects it.
  Result<rpc::Client> authGRPCCallInit();
  Result<rpc::Client> grpcCallInit();

 private:
  Status setupGuide(rpc::Client& client);
  TokenCache tokens_{conf, env.token_path, env.out};
  // What the commands see of this state.
  CommandContext context_{
      env.in,
      env.out,
      [this] { return authGRPCCallInit(); },
      [this] { return grpcCallInit(); },
      [this](const std::string& u, const std::string& p) { return loginInternal(u, p); },
      [this] { return tokens_.forget(); }};
};

// Start-up: loads the configuration and the token cache, prints the banner
// line and builds the command tree with `register_commands`.
Result<std::unique_ptr<Instance>> Init(Env& env, RegisterCommands register_commands);

// The entry: Init, Execute, and the exit status with its error line.
int run_cli(Env& env, const cli::Args& args, RegisterCommands register_commands);
