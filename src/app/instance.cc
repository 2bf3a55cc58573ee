/*
 * Runs one invocation of the CLI: run_cli has Init load the configuration, settle the server
 * address and build the command tree, then Execute runs the tree, and a failure in either step
 * ends as an error line and status 1. The gate hook and the command context both call back into
 * the Instance through `this`, so it stays at one heap address while its unique_ptr is handed on.
 */
#include "app/instance.h"

#include <utility>

#include "cli/builtin_commands.h"

namespace {
constexpr const char* kDefaultServer = "127.0.0.1:20088";
}

Result<std::unique_ptr<Instance>> Init(Env& env, RegisterCommands register_commands) {
  auto inst = std::make_unique<Instance>(env);
  auto conf = GetConfig(env.token_path, env.config_dirs);
  if (!conf.ok()) return wrap("fatal error config file: ", conf.error());
  inst->conf = std::move(conf.value());
  // Both client factories read grpcServer at each call, so it must be settled before any command
  // runs; an empty ManagementUrl selects the default.
  inst->grpcServer = inst->conf.ManagementUrl.empty() ? kDefaultServer : inst->conf.ManagementUrl;
  env.out.write("ZEL Controller: " + inst->grpcServer + "\n");

  inst->buildCommandTree(register_commands);
  return inst;
}

void Instance::buildCommandTree(RegisterCommands register_commands) {
  auto root = std::make_unique<cli::Command>();
  root->name = "permitctl";
  root->short_text = "License Service CLI";
  root->long_text = "Command permitctl is used to check and operate License service.";
  root->pre_run = [this](cli::Command& cmd, const cli::Args&) { return gate(cmd); };
  register_commands(*root, context_);
  cli::add_builtin_commands(*root, env.out, env.err);
  rootCmd = std::move(root);
}

Status Instance::Execute(const cli::Args& args) {
  return cli::execute(*rootCmd, args, env.out, env.err);
}

Result<rpc::Client> Instance::authGRPCCallInit() {
  return rpc::make_public_client(grpcServer, env.proxy);
}

Result<rpc::Client> Instance::grpcCallInit() {
  return rpc::make_authenticated_client(grpcServer, env.proxy, tokens_.credentials());
}

int run_cli(Env& env, const cli::Args& args, RegisterCommands register_commands) {
  auto inst = Init(env, register_commands);
  if (!inst.ok()) {
    env.err.write("failed to init CLI: " + inst.message() + "\n");
    return 1;
  }
  Status st = inst.value()->Execute(args);
  if (!st.ok()) {
    env.err.write("command failed: " + st.message() + "\n");
    return 1;
  }
  return 0;
}
