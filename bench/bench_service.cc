// The benchmark's list service: answers `license list` and `user list
// regular` from rows encoded once at start, so that the service's own work
// stays out of what the benchmark measures, and says that no setup is
// needed. Any access token is accepted (the benchmark caches one that the
// client takes as fresh).
//
// The rows are short, as the largest pages of the real service are:
//   licenses: a 32-character key, "tarvo", "trial", "active", "admin" and an
//     RFC 3339 expiration; 87 bytes a row, 48,210 rows under 4 MiB;
//   users: an id, a user name, an e-mail address, a role, a real name
//     (empty on every third user, shown as "-"), a phone number and an
//     RFC 3339 creation time.
//
// Usage: bench_service --licenses N --users N
// Prints "bench service listening on 127.0.0.1:PORT" once it serves.

#include <grpcpp/grpcpp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "proto/license/license.grpc.pb.h"

namespace {

std::string encode(const google::protobuf::MessageLite& m) { return m.SerializeAsString(); }

// Each row as it appears in a reply: the repeated field's tag, length and
// the row message.
std::vector<std::string> license_rows(std::size_t n) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<std::string> rows;
  rows.reserve(n);
  unsigned seed = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    license::License::ListFilterResponse one;
    auto* l = one.add_licenses();
    std::string key;
    for (int c = 0; c < 32; ++c) {
      seed = seed * 1103515245u + 12345u;
      key += kAlphabet[(seed >> 16) % 36];
    }
    l->set_license_key(key);
    l->set_application("tarvo");
    l->set_license_type("trial");
    l->set_status("active");
    l->set_creator_user("admin");
    char when[32];
    std::snprintf(when, sizeof when, "2027-%02zu-%02zuT%02zu:%02zu:00Z", 1 + i / 40320 % 12,
                  1 + i / 1440 % 28, i / 60 % 24, i % 60);
    l->set_expiration_time(when);
    rows.push_back(encode(one));
  }
  return rows;
}

std::vector<std::string> user_rows(std::size_t n) {
  std::vector<std::string> rows;
  rows.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    license::User::RegularUser::ListFilterResponse one;
    auto* u = one.add_data();
    char buf[64];
    std::snprintf(buf, sizeof buf, "u-%08zx", i * 2654435761u % 0xffffffffu);
    u->set_id(buf);
    std::snprintf(buf, sizeof buf, "user%06zu", i);
    u->set_username(buf);
    u->set_email(std::string(buf) + "@example.com");
    u->set_user_role(2);
    if (i % 3 != 0) u->set_real_name("Kel To");
    std::snprintf(buf, sizeof buf, "+1 555 %04zu", i % 10000);
    u->set_phone_number(buf);
    std::snprintf(buf, sizeof buf, "2026-%02zu-%02zuT%02zu:%02zu:00Z", 1 + i / 40320 % 12,
                  1 + i / 1440 % 28, i / 60 % 24, i % 60);
    u->set_create_time(buf);
    rows.push_back(encode(one));
  }
  return rows;
}

// Replies by page, built on first use and kept: the benchmark asks for the
// same few pages again and again.
class Pages {
 public:
  explicit Pages(std::vector<std::string> rows, bool with_page_fields)
      : rows_(std::move(rows)), with_page_fields_(with_page_fields) {}

  grpc::Slice page(std::uint64_t page, std::uint64_t size) {
    std::lock_guard<std::mutex> lock(mu_);
    auto key = std::make_pair(page, size);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    // The reply's own numbers come first, as an encoder writes them.
    license::License::ListFilterResponse head;
    head.set_total(rows_.size());
    if (with_page_fields_) {
      head.set_page(page);
      head.set_page_size(size);
    }
    std::string bytes = encode(head);
    const std::uint64_t first = page == 0 ? 0 : (page - 1) * size;
    for (std::uint64_t i = first; i < rows_.size() && i < first + size; ++i) bytes += rows_[i];
    return cache_.emplace(key, grpc::Slice(bytes)).first->second;
  }

 private:
  std::vector<std::string> rows_;
  bool with_page_fields_;
  std::mutex mu_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, grpc::Slice> cache_;
};

using Base = license::LicenseManager::WithRawCallbackMethod_CheckIsNeedGuide<
    license::LicenseManager::WithRawCallbackMethod_GetLicenseList<
        license::LicenseManager::WithRawCallbackMethod_GetRegularUserList<
            license::LicenseManager::Service>>>;

class BenchService final : public Base {
 public:
  BenchService(std::size_t licenses, std::size_t users)
      : licenses_(license_rows(licenses), true), users_(user_rows(users), true) {}

  grpc::ServerUnaryReactor* CheckIsNeedGuide(grpc::CallbackServerContext* ctx,
                                             const grpc::ByteBuffer*,
                                             grpc::ByteBuffer* reply) override {
    grpc::Slice empty;  // need_guide false: the empty message
    *reply = grpc::ByteBuffer(&empty, 1);
    return finish(ctx);
  }

  grpc::ServerUnaryReactor* GetLicenseList(grpc::CallbackServerContext* ctx,
                                           const grpc::ByteBuffer* request,
                                           grpc::ByteBuffer* reply) override {
    license::License::ListFilterRequest req;
    parse(request, &req);
    grpc::Slice s = licenses_.page(req.page(), req.page_size());
    *reply = grpc::ByteBuffer(&s, 1);
    return finish(ctx);
  }

  grpc::ServerUnaryReactor* GetRegularUserList(grpc::CallbackServerContext* ctx,
                                               const grpc::ByteBuffer* request,
                                               grpc::ByteBuffer* reply) override {
    license::User::RegularUser::ListFilterRequest req;
    parse(request, &req);
    grpc::Slice s = users_.page(req.page(), req.page_size());
    *reply = grpc::ByteBuffer(&s, 1);
    return finish(ctx);
  }

 private:
  static void parse(const grpc::ByteBuffer* bytes, google::protobuf::MessageLite* m) {
    std::vector<grpc::Slice> slices;
    bytes->Dump(&slices);
    std::string joined;
    for (const grpc::Slice& s : slices)
      joined.append(reinterpret_cast<const char*>(s.begin()), s.size());
    m->ParseFromString(joined);
  }
  static grpc::ServerUnaryReactor* finish(grpc::CallbackServerContext* ctx) {
    grpc::ServerUnaryReactor* r = ctx->DefaultReactor();
    r->Finish(grpc::Status::OK);
    return r;
  }

  Pages licenses_;
  Pages users_;
};

std::size_t count_flag(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::strtoull(argv[i + 1], nullptr, 10);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  BenchService service(count_flag(argc, argv, "--licenses"), count_flag(argc, argv, "--users"));
  grpc::ServerBuilder builder;
  int port = 0;
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
  builder.RegisterService(&service);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server) {
    std::fprintf(stderr, "bench service: cannot listen\n");
    return 1;
  }
  std::printf("bench service listening on 127.0.0.1:%d\n", port);
  std::fflush(stdout);
  server->Wait();
}
