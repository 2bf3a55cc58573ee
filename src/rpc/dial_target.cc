#include "rpc/dial_target.h"

#include <cctype>
#include <cstdio>
#include <string>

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
