#pragma once
// The proxy settings a run was started with: the environment's variables,
// read once by the program's entry and handed down from there.

#include <optional>
#include <string>

namespace rpc {

struct ProxySettings {
  // The proxy: the first of these that is set, even to nothing.
  std::optional<std::string> grpc_proxy;
  std::optional<std::string> https_proxy;
  std::optional<std::string> http_proxy;
  // The hosts reached without it: the first of these that is set.
  std::optional<std::string> no_grpc_proxy;
  std::optional<std::string> no_proxy;
};

}  // namespace rpc
