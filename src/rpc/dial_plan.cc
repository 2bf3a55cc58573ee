#include "rpc/dial_plan.h"

#include <arpa/inet.h>

#include "rpc/dial_target.h"
#include "util/ascii.h"
#include "util/base64url.h"

namespace rpc {
namespace {

constexpr std::string_view kDefaultPort = "443";
constexpr std::string_view kDefaultProxyPort = "80";

bool is_ip_address(const std::string& host) {
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// "host:port", "[v6]:port", "[v6]", "host", or a bare IPv6 address, which
// has more than one colon and no port. False for an unclosed bracket.
bool split_host_port(std::string_view text, std::string* host, std::string* port) {
  if (text.starts_with("[")) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    *host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (rest.empty()) return true;
    if (rest.front() != ':') return false;
    *port = rest.substr(1);
    return true;
  }
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
    *host = text;
    return true;
  }
  *host = text.substr(0, colon);
  *port = text.substr(colon + 1);
  return true;
}

Result<HostPort> host_port(std::string_view text, std::string_view default_port) {
  HostPort hp;
  if (!split_host_port(text, &hp.host, &hp.port) || hp.host.empty()) {
    return make_error("invalid address \"" + std::string(text) + "\"");
  }
  if (hp.port.empty()) hp.port = default_port;
  hp.numeric = is_ip_address(hp.host);
  return hp;
}

// The standard alphabet with padding, as HTTP's Basic scheme has it.
std::string base64(std::string_view bytes) {
  std::string s = base64url_encode(bytes);
  for (char& c : s) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (s.size() % 4 != 0) s += '=';
  return s;
}

// "http://[user:password@]host[:port][/...]"; any other form names no proxy.
std::optional<HttpProxy> parse_proxy(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  std::string_view authority = url.substr(kScheme.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  HttpProxy proxy;
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    proxy.authorization = "Basic " + base64(percent_decoded(authority.substr(0, at)));
    authority.remove_prefix(at + 1);
  }
  Result<HostPort> hp = host_port(percent_decoded(authority), kDefaultProxyPort);
  if (!hp.ok()) return std::nullopt;
  proxy.at = std::move(hp.value());
  return proxy;
}

// Whether an entry of the no-proxy list ends the host's name, letter case
// aside ("example.com" covers "www.example.com").
bool exempt(const std::string& host, std::string_view list) {
  const std::string lower_host = ascii::to_lower(host);
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string entry = ascii::to_lower(list.substr(0, comma));
    if (!entry.empty() && lower_host.ends_with(entry)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

std::optional<HttpProxy> proxy_for(const DialPlan& plan, std::string_view address,
                                   const ProxySettings& settings) {
  if (plan.unix_path || is_loopback_target(address)) return std::nullopt;
  const std::optional<std::string>& url = settings.grpc_proxy    ? settings.grpc_proxy
                                          : settings.https_proxy ? settings.https_proxy
                                                                 : settings.http_proxy;
  if (!url) return std::nullopt;
  const std::optional<std::string>& no_proxy =
      settings.no_grpc_proxy ? settings.no_grpc_proxy : settings.no_proxy;
  if (no_proxy && plan.endpoints.size() == 1 && exempt(plan.endpoints[0].host, *no_proxy)) {
    return std::nullopt;
  }
  return parse_proxy(*url);
}

}  // namespace

std::string HostPort::text() const {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

Result<DialPlan> plan_dial(std::string_view address, const ProxySettings& proxy) {
  DialPlan plan;
  if (address.starts_with("unix:")) {
    std::string_view path = address.substr(5);
    if (path.starts_with("//")) {
      path.remove_prefix(2);
      if (!path.starts_with("/")) {
        return make_error("invalid address \"" + std::string(address) + "\": a Unix socket " +
                          "target names no host");
      }
    }
    plan.unix_path = percent_decoded(path);
    plan.authority = "localhost";
  } else if (address.starts_with("unix-abstract:")) {
    plan.unix_path = std::string(1, '\0') + percent_decoded(address.substr(14));
    plan.authority = "localhost";
  } else if (address.starts_with("ipv4:") || address.starts_with("ipv6:")) {
    std::string_view list = address.substr(5);
    plan.authority = percent_decoded(list);
    for (;;) {
      const size_t comma = list.find(',');
      Result<HostPort> hp = host_port(percent_decoded(list.substr(0, comma)), "");
      if (!hp.ok() || !hp->numeric || hp->port.empty()) {
        return make_error("invalid address \"" + std::string(list.substr(0, comma)) + "\"");
      }
      plan.endpoints.push_back(std::move(hp.value()));
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  } else {
    std::string_view name = address;
    if (name.starts_with("dns:")) {
      name.remove_prefix(4);
      if (name.starts_with("//")) {
        const size_t slash = name.find('/', 2);
        if (slash != 2) {
          return make_error("a DNS server of its own is not supported: \"" + std::string(address) +
                            "\"");
        }
        name.remove_prefix(3);
      }
    }
    plan.authority = percent_decoded(name);
    Result<HostPort> hp = host_port(plan.authority, kDefaultPort);
    if (!hp.ok()) return hp.error();
    plan.endpoints.push_back(std::move(hp.value()));
  }
  plan.proxy = proxy_for(plan, address, proxy);
  return plan;
}

}  // namespace rpc
