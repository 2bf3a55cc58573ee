#include "rpc/dial_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace rpc {
namespace {

// A plan in one line: the endpoints (or the Unix socket), the authority and
// the proxy with its credentials, or the error.
std::string describe(const Result<DialPlan>& plan) {
  if (!plan.ok()) return "error: " + plan.message();
  std::string s;
  if (plan->unix_path) {
    const std::string& p = *plan->unix_path;
    s = p.starts_with('\0') ? "abstract " + p.substr(1) : "unix " + p;
  }
  for (const HostPort& hp : plan->endpoints) {
    s += (s.empty() ? "" : ",") + hp.text() + (hp.numeric ? "" : " (name)");
  }
  s += "; authority " + plan->authority;
  if (plan->proxy) {
    s += "; via " + plan->proxy->at.text();
    if (!plan->proxy->authorization.empty()) s += " " + plan->proxy->authorization;
  }
  return s;
}

TEST(DialPlan, TargetForms) {
  struct Case {
    const char* address;
    const char* plan;
  };
  const Case cases[] = {
      {"127.0.0.1:20088", "127.0.0.1:20088; authority 127.0.0.1:20088"},
      {"svc.example", "svc.example:443 (name); authority svc.example"},
      {"svc.example:50", "svc.example:50 (name); authority svc.example:50"},
      {"dns:///svc.example:50", "svc.example:50 (name); authority svc.example:50"},
      {"dns:svc.example:50", "svc.example:50 (name); authority svc.example:50"},
      {"dns:///h%61st:50", "hast:50 (name); authority hast:50"},
      {"[::1]:5", "[::1]:5; authority [::1]:5"},
      {"::1", "[::1]:443; authority ::1"},
      {"ipv4:127.0.0.1:1,127.0.0.2:2",
       "127.0.0.1:1,127.0.0.2:2; authority 127.0.0.1:1,127.0.0.2:2"},
      {"ipv6:[::1]:7", "[::1]:7; authority [::1]:7"},
      {"unix:/run/x.sock", "unix /run/x.sock; authority localhost"},
      {"unix:///run/x.sock", "unix /run/x.sock; authority localhost"},
      {"unix:rel%20x.sock", "unix rel x.sock; authority localhost"},
      {"unix-abstract:name", "abstract name; authority localhost"},
      {"dns://8.8.8.8/svc.example:50",
       "error: a DNS server of its own is not supported: \"dns://8.8.8.8/svc.example:50\""},
      {"ipv4:127.0.0.1", "error: invalid address \"127.0.0.1\""},
      {"ipv4:svc.example:1", "error: invalid address \"svc.example:1\""},
      {"ipv6:[::1:7", "error: invalid address \"[::1:7\""},
      {"unix://host/x.sock",
       "error: invalid address \"unix://host/x.sock\": a Unix socket target names no host"},
      {"", "error: invalid address \"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(plan_dial(c.address, {})), c.plan) << c.address;
  }
}

TEST(DialPlan, ProxyFromTheSettings) {
  const std::string proxy = "http://proxy.example:3128";
  struct Case {
    const char* name;
    const char* address;
    ProxySettings settings;
    const char* via;  // the proxy and its credentials, empty for none
  };
  const Case cases[] = {
      {"grpc_proxy", "svc.example:50", {proxy, {}, {}, {}, {}}, "proxy.example:3128"},
      {"https_proxy", "svc.example:50", {{}, proxy, {}, {}, {}}, "proxy.example:3128"},
      {"http_proxy", "svc.example:50", {{}, {}, proxy, {}, {}}, "proxy.example:3128"},
      {"an empty grpc_proxy hides the others", "svc.example:50", {"", proxy, proxy, {}, {}}, ""},
      {"credentials, port 80 by default",
       "svc.example:50",
       {"http://u:p%40ss@proxy.example", {}, {}, {}, {}},
       "proxy.example:80 Basic dTpwQHNz"},
      {"a literal address is proxied too",
       "10.1.2.3:50",
       {proxy, {}, {}, {}, {}},
       "proxy.example:3128"},
      {"only http:// names a proxy", "svc.example:50", {"https://p:1", {}, {}, {}, {}}, ""},
      {"a bare host:port names none", "svc.example:50", {"p.example:1", {}, {}, {}, {}}, ""},
      {"loopback goes direct", "127.0.0.1:50", {proxy, {}, {}, {}, {}}, ""},
      {"localhost goes direct", "localhost:50", {proxy, {}, {}, {}, {}}, ""},
      {"a Unix socket goes direct", "unix:/run/x.sock", {proxy, {}, {}, {}, {}}, ""},
      {"no_proxy: an ending of the name, any case",
       "svc.example:50",
       {proxy, {}, {}, {}, "other,EXAMPLE"},
       ""},
      {"no_proxy: entries are not trimmed",
       "svc.example:50",
       {proxy, {}, {}, {}, " svc.example"},
       "proxy.example:3128"},
      {"no_proxy: empty entries match nothing",
       "svc.example:50",
       {proxy, {}, {}, {}, ",,"},
       "proxy.example:3128"},
      {"no_grpc_proxy comes before no_proxy",
       "svc.example:50",
       {proxy, {}, {}, "other", "example"},
       "proxy.example:3128"},
  };
  for (const Case& c : cases) {
    Result<DialPlan> plan = plan_dial(c.address, c.settings);
    ASSERT_TRUE(plan.ok()) << c.name << ": " << plan.message();
    std::string via;
    if (plan->proxy) {
      via = plan->proxy->at.text();
      if (!plan->proxy->authorization.empty()) via += " " + plan->proxy->authorization;
    }
    EXPECT_EQ(via, c.via) << c.name;
  }
}

}  // namespace
}  // namespace rpc
