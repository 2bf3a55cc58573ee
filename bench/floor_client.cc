// The benchmark's floor: the least code that does the wire work of
// `permitctl license list` (or `user list regular`) and prints the same text
// from the "Total:" line on. It reads the token cache and the configuration
// file, asks CheckIsNeedGuide on one channel, sends GetLicenseList (or
// GetRegularUserList) with the "authorization" entry on a second channel
// (each with a connection of its own, as permitctl's clients have), aligns
// the table and writes it once.
//
// Usage: permitctl_floor PAGE_SIZE         (license list)
//        permitctl_floor users PAGE_SIZE   (user list regular)
// It assumes what the benchmark prepares: a logged-in token cache, a
// ./config/license.conf naming the service, ASCII cell texts and expiration
// times in the service's "YYYY-MM-DDTHH:MM:SSZ" form or the zero time.

#include <grpcpp/grpcpp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "proto/license/license.grpc.pb.h"

namespace {

std::string slurp(const char* path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The text after `key` up to the first of `stops`.
std::string after(const std::string& text, const std::string& key, const char* stops) {
  size_t p = text.find(key);
  if (p == std::string::npos) return "";
  p += key.size();
  while (p < text.size() && text[p] == ' ') ++p;
  return text.substr(p, text.find_first_of(stops, p) - p);
}

std::string expiration(const std::string& s) {
  if (s.empty()) return "-";
  std::tm tm{};
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6)
    return s;
  if (tm.tm_year <= 1) return "Unlimited";
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  std::time_t t = timegm(&tm);
  localtime_r(&t, &tm);
  char buf[32];
  return std::string(buf, std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm));
}

size_t width(const std::string& s) {
  size_t w = 0;
  for (unsigned char c : s) w += (c & 0xC0) != 0x80;
  return w;
}

template <std::size_t N>
std::string aligned(const std::vector<std::array<std::string, N>>& rows) {
  size_t widths[N - 1] = {};
  for (const auto& r : rows)
    for (size_t i = 0; i + 1 < N; ++i) widths[i] = std::max(widths[i], width(r[i]));
  std::string out;
  for (const auto& r : rows) {
    for (size_t i = 0; i + 1 < N; ++i) out += r[i] + std::string(widths[i] + 2 - width(r[i]), ' ');
    out += r[N - 1] + "\n";
  }
  return out;
}

std::shared_ptr<grpc::Channel> channel(const std::string& target) {
  grpc::ChannelArguments args;
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  return grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), args);
}

}  // namespace

int main(int argc, char** argv) {
  std::string token = after(slurp("/var/run/zelc.token"), "\"AccessToken\":\"", "\"");
  std::string target = after(slurp("config/license.conf"), "grpc_m:", " \r\n");

  grpc::ClientContext check_ctx;
  license::Empty empty;
  license::Guide::CheckResponse check;
  grpc::Status st = license::LicenseManager::NewStub(channel(target))
                        ->CheckIsNeedGuide(&check_ctx, empty, &check);
  if (!st.ok()) {
    std::fprintf(stderr, "CheckIsNeedGuide: %s\n", st.error_message().c_str());
    _exit(1);
  }

  const bool users = argc > 2 && std::string(argv[1]) == "users";
  const char* page_size = argv[users ? 2 : 1];
  auto stub = license::LicenseManager::NewStub(channel(target));
  grpc::ClientContext ctx;
  ctx.AddMetadata("authorization", token);
  std::string out = "ZEL Controller: " + target + "\n";
  if (users) {
    license::User::RegularUser::ListFilterRequest req;
    req.set_page(1);
    req.set_page_size(std::strtoull(page_size, nullptr, 10));
    license::User::RegularUser::ListFilterResponse resp;
    st = stub->GetRegularUserList(&ctx, req, &resp);
    if (!st.ok()) {
      std::fprintf(stderr, "GetRegularUserList: %s\n", st.error_message().c_str());
      _exit(1);
    }
    std::vector<std::array<std::string, 7>> rows;
    rows.push_back({"ID", "Username", "Email", "Role", "RealName", "PhoneNumber", "CreateTime"});
    auto dash = [](const std::string& v) { return v.empty() ? std::string("-") : v; };
    for (const auto& u : resp.data())
      rows.push_back({u.id(), u.username(), u.email(), std::to_string(u.user_role()),
                      dash(u.real_name()), dash(u.phone_number()), expiration(u.create_time())});
    out += "Total: " + std::to_string(resp.total()) + "\n";
    out += aligned(rows);
  } else {
    license::License::ListFilterRequest req;
    req.set_page(1);
    req.set_page_size(argc > 1 ? std::strtoull(page_size, nullptr, 10) : 10);
    license::License::ListFilterResponse resp;
    st = stub->GetLicenseList(&ctx, req, &resp);
    if (!st.ok()) {
      std::fprintf(stderr, "GetLicenseList: %s\n", st.error_message().c_str());
      _exit(1);
    }
    std::vector<std::array<std::string, 6>> rows;
    rows.push_back({"LicenseKey", "App", "Type", "Status", "Creator", "Expiration"});
    for (const auto& l : resp.licenses())
      rows.push_back({l.license_key(), l.application(), l.license_type(), l.status(),
                      l.creator_user(), expiration(l.expiration_time())});
    out += "Total: " + std::to_string(resp.total()) + " (page " + std::to_string(resp.page()) +
           ", size " + std::to_string(resp.page_size()) + ")\n";
    out += aligned(rows);
  }
  ssize_t n = write(1, out.data(), out.size());
  _exit(n == static_cast<ssize_t>(out.size()) ? 0 : 1);
}
