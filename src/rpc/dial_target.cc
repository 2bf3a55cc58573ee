#include "rpc/dial_target.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "util/ascii.h"

namespace rpc {
namespace {

// Double quotes around `s`, with a backslash before a quote or a backslash
// and control characters written as escapes, so that the text stays on one
// readable line.
std::string quoted(std::string_view s) {
  std::string q = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': q += "\\\""; break;
      case '\\': q += "\\\\"; break;
      case '\n': q += "\\n"; break;
      case '\r': q += "\\r"; break;
      case '\t': q += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          q += buf;
        } else {
          q += static_cast<char>(c);
        }
    }
  }
  q += '"';
  return q;
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

Status check_dial_target(std::string_view target) {
  for (unsigned char c : target) {
    if (c < 0x20 || c == 0x7f) {
      return make_error("parse " + quoted(target) + ": invalid control character in URL");
    }
  }
  for (size_t i = 0; i < target.size(); ++i) {
    if (target[i] != '%') continue;
    bool well_formed = i + 2 < target.size() && is_hex(target[i + 1]) && is_hex(target[i + 2]);
    if (!well_formed) {
      return make_error("parse " + quoted(target) + ": invalid URL escape " +
                        quoted(target.substr(i, 3)));
    }
    i += 2;
  }
  return {};
}

}  // namespace rpc

namespace rpc {
namespace {

bool has_known_scheme(std::string_view t) {
  for (std::string_view s : {"dns:", "unix:", "unix-abstract:", "ipv4:", "ipv6:", "vsock:"}) {
    if (t.substr(0, s.size()) == s) return true;
  }
  return false;
}

bool is_ipv4_literal(std::string_view t) {
  int dots = 0;
  for (char c : t) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

}  // namespace

std::string dial_address(std::string_view target) {
  if (has_known_scheme(target)) return std::string(target);
  if (!target.empty() && target.front() == ':') return "localhost" + std::string(target);
  const bool bracketed_v6 = target.size() > 2 && target.front() == '[' && target.back() == ']';
  if (is_ipv4_literal(target) || bracketed_v6) return std::string(target) + ":443";
  return std::string(target);
}

}  // namespace rpc

namespace rpc {
namespace {

bool is_loopback_host(std::string_view host) {
  const std::string lower = ascii::to_lower(host);
  if (lower == "localhost" || lower == "localhost.") return true;
  const std::string h(host);
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

// The host of "host", "host:port", "[v6]" or "[v6]:port".
std::string_view host_of(std::string_view hostport) {
  if (!hostport.empty() && hostport.front() == '[') {
    size_t close = hostport.find(']');
    if (close == std::string_view::npos) return {};
    return hostport.substr(1, close - 1);
  }
  if (size_t colon = hostport.find(':'); colon != std::string_view::npos) {
    // A bare IPv6 address has more than one colon and no port.
    if (hostport.find(':', colon + 1) != std::string_view::npos) return hostport;
    return hostport.substr(0, colon);
  }
  return hostport;
}

}  // namespace

std::string percent_decoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool is_loopback_target(std::string_view address) {
  std::string_view rest = address;
  bool list = false;
  if (rest.substr(0, 4) == "dns:") {
    rest.remove_prefix(4);
    // "dns://authority/host:port" names a DNS server before the host.
    if (rest.substr(0, 2) == "//") {
      size_t slash = rest.find('/', 2);
      if (slash == std::string_view::npos) return false;
      rest.remove_prefix(slash + 1);
    }
  } else if (rest.substr(0, 5) == "ipv4:" || rest.substr(0, 5) == "ipv6:") {
    rest.remove_prefix(5);
    list = true;
  } else if (has_known_scheme(rest)) {
    return false;  // local sockets, which no proxy handles anyway
  }
  const std::string decoded = percent_decoded(rest);
  std::string_view all = decoded;
  if (all.empty()) return false;
  for (;;) {
    size_t comma = list ? all.find(',') : std::string_view::npos;
    std::string_view one = all.substr(0, comma);
    if (!is_loopback_host(host_of(one))) return false;
    if (comma == std::string_view::npos) return true;
    all.remove_prefix(comma + 1);
  }
}

}  // namespace rpc
