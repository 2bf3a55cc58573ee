#pragma once
// How a connection to the service is made, worked out from the dial address
// and the proxy settings before anything is looked up or dialled.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/proxy_settings.h"
#include "util/result.h"

namespace rpc {

struct HostPort {
  std::string host;  // a name to look up, or an IP address without brackets
  std::string port;
  bool numeric = false;      // an address, never looked up in DNS
  std::string text() const;  // "host:port", with brackets around an IPv6 address
};

struct HttpProxy {
  HostPort at;
  std::string authorization;  // the Proxy-Authorization value, or empty
};

struct DialPlan {
  // The endpoints tried in turn; a Unix socket when `unix_path` is set (an
  // abstract one when it starts with a NUL byte).
  std::vector<HostPort> endpoints;
  std::optional<std::string> unix_path;
  // The tunnel to the endpoints, when the settings name a proxy for them.
  std::optional<HttpProxy> proxy;
  // What the calls name as the authority (":authority").
  std::string authority;
};

// The plan for `address` as dial_address gives it: "dns:[//]/name",
// "ipv4:" or "ipv6:" with a comma-separated list of address:port,
// "unix:path", "unix:///path", "unix-abstract:name", or a name without a
// scheme ("host:port", "host", "[v6]:port"; port 443 when none is given).
// Percent escapes are decoded. A DNS server named in the target
// ("dns://server/name") is refused: names are looked up the way the host
// looks them up.
Result<DialPlan> plan_dial(std::string_view address, const ProxySettings& proxy);

}  // namespace rpc
