// permitd's state file against what can happen to it on a host: a second
// permitd started on it, the disk filling up under it, bytes of it damaged.
// Every case runs the built permitd and speaks to it over gRPC on loopback.

#include <grpcpp/grpcpp.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proto/license/license.grpc.pb.h"
#include "support/permitd_service.h"
#include "support/process_runner.h"
#include "support/test_seed.h"
#include "util/utf8.h"

namespace e2e {
namespace {

const std::string kState = "/var/run/state.db";
const std::string kAdmin = "admin";
const std::string kPassword = "correct horse";

// A permitd of the test's sandbox, keeping its state in kState.
struct Running {
  std::unique_ptr<Session> session;
  std::string address;
  std::unique_ptr<license::LicenseManager::Stub> stub;
};

std::vector<std::string> permitd_args() {
  return {"--listen",      "127.0.0.1:0",       "--state",
          kState,          "--admin-name",      kAdmin,
          "--admin-email", "admin@example.com", "--admin-password-file",
          "admin.pw"};
}

// Starts permitd in `box`; empty `address` when it did not come up, with
// the run's end in `ended`.
Running start_permitd(Sandbox& box, RunResult* ended = nullptr) {
  Running r;
  RunOptions o;
  o.program = permitd_path();
  o.args = permitd_args();
  o.timeout = std::chrono::seconds(120);
  r.session = box.start(o);
  if (!r.session) return r;
  if (!r.session->expect(" event=start ") || !r.session->expect("\n")) {
    if (ended) *ended = r.session->wait();
    return r;
  }
  r.address = permitd_start_address(r.session->out());
  r.stub = license::LicenseManager::NewStub(
      grpc::CreateChannel(r.address, grpc::InsecureChannelCredentials()));
  return r;
}

void stop(Running& r) {
  // The channel goes first, or the service waits out its grace period for it.
  r.stub.reset();
  r.session->send_signal(SIGTERM);
  RunResult end = r.session->wait();
  EXPECT_EQ(end.exit_code, 0) << end.describe();
}

class Client {
 public:
  explicit Client(license::LicenseManager::Stub& stub) : stub_(stub) {}

  grpc::Status login(const std::string& user, const std::string& password) {
    grpc::ClientContext ctx;
    license::User::LoginRequest req;
    req.set_username(user);
    req.set_password(password);
    license::User::LoginResponse resp;
    grpc::Status s = stub_.UserLogin(&ctx, req, &resp);
    if (s.ok()) token_ = resp.access_token();
    return s;
  }

  grpc::Status create_license(const std::string& device) {
    license::License::CreateRequest req;
    req.set_application("morvane");
    req.set_license_type("trial");
    req.set_period_unit("day");
    req.set_period_length(7);
    req.set_device_id(device);
    req.mutable_morvane()->set_morv_max_monitoring_clients(5);
    license::Empty resp;
    return call(&license::LicenseManager::Stub::CreateLicense, req, &resp);
  }

  // Every license, or the call's failure.
  grpc::Status list(license::License::ListFilterResponse* resp) {
    license::License::ListFilterRequest req;
    req.set_page_size(1000);
    return call(&license::LicenseManager::Stub::GetLicenseList, req, resp);
  }

  // device id -> status
  std::map<std::string, std::string> licenses() {
    license::License::ListFilterResponse resp;
    grpc::Status s = list(&resp);
    EXPECT_TRUE(s.ok()) << s.error_message();
    std::map<std::string, std::string> out;
    for (const auto& l : resp.licenses()) out[l.device_id()] = l.status();
    return out;
  }

  std::string key_of(const std::string& device) {
    license::License::ListFilterResponse resp;
    EXPECT_TRUE(list(&resp).ok());
    for (const auto& l : resp.licenses())
      if (l.device_id() == device) return l.license_key();
    return "";
  }

  grpc::Status invalidate(const std::string& key) {
    license::License::LicenseKey req;
    req.set_license_key(key);
    license::Empty resp;
    return call(&license::LicenseManager::Stub::InvalidateLicense, req, &resp);
  }

  grpc::Status change_password(const std::string& from, const std::string& to) {
    license::User::ChangePasswordRequest req;
    req.set_old_password(from);
    req.set_new_password(to);
    license::Empty resp;
    return call(&license::LicenseManager::Stub::ChangeUserPassword, req, &resp);
  }

 private:
  template <class Req, class Resp, class Method>
  grpc::Status call(Method method, const Req& req, Resp* resp) {
    grpc::ClientContext ctx;
    ctx.AddMetadata("authorization", token_);
    return (stub_.*method)(&ctx, req, resp);
  }

  license::LicenseManager::Stub& stub_;
  std::string token_;
};

class StateFileOnAHost : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = sandbox_unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(box.error(), "");
    box.write_file("admin.pw", kPassword + "\n");
  }
  Sandbox box;
};

TEST_F(StateFileOnAHost, ASecondPermitdOnTheFileIsRefusedAndTheFirstCarriesOn) {
  Running first = start_permitd(box);
  ASSERT_FALSE(first.address.empty());
  Client admin(*first.stub);
  ASSERT_TRUE(admin.login(kAdmin, kPassword).ok());
  ASSERT_TRUE(admin.create_license("first-1").ok());

  RunResult second;
  Running refused = start_permitd(box, &second);
  ASSERT_TRUE(refused.address.empty()) << "a second permitd served the same file";
  EXPECT_EQ(second.exit_code, 1) << second.describe();
  EXPECT_EQ(second.err, "permitd: state file " + kState + " is held by another permitd\n");

  ASSERT_TRUE(admin.create_license("first-2").ok());
  stop(first);
  Running again = start_permitd(box);
  ASSERT_FALSE(again.address.empty());
  Client later(*again.stub);
  ASSERT_TRUE(later.login(kAdmin, kPassword).ok());
  EXPECT_EQ(later.licenses().size(), 2u);
}

// What a call answered with an error changed nothing, before or after a
// restart; what it answered OK is kept. The state lives on a 2 MB file
// system of its own that the test fills.
TEST_F(StateFileOnAHost, AFullDiskLosesNothingAcknowledgedAndLoginsGoOn) {
  box.limit_run_space(2 << 20);
  Running run = start_permitd(box);
  ASSERT_FALSE(run.address.empty());
  Client admin(*run.stub);
  ASSERT_TRUE(admin.login(kAdmin, kPassword).ok());
  ASSERT_TRUE(admin.create_license("before").ok());
  const std::string before_key = admin.key_of("before");

  // Filled to the last byte.
  const std::string filler = box.host_path("/var/run/filler");
  {
    std::FILE* f = std::fopen(filler.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fputc('x', f);
    std::fclose(f);
  }

  std::set<std::string> acknowledged = {"before"}, refused;
  for (int i = 0; i < 200; ++i) {
    const std::string device = "full-" + std::to_string(i);
    grpc::Status s = admin.create_license(device);
    if (s.ok()) {
      acknowledged.insert(device);
      continue;
    }
    refused.insert(device);
    EXPECT_EQ(s.error_code(), grpc::StatusCode::INTERNAL);
    EXPECT_EQ(s.error_message(), "state file cannot be written: No space left on device");
  }
  ASSERT_GE(refused.size(), 190u) << "the disk was not full";
  auto listed = admin.licenses();
  for (const auto& d : refused) EXPECT_EQ(listed.count(d), 0u) << d << " was listed";

  // A login still works; a password change does not, and changes nothing.
  Client other(*run.stub);
  EXPECT_TRUE(other.login(kAdmin, kPassword).ok()) << "no login on a full disk";
  grpc::Status changed = admin.change_password(kPassword, "new password");
  EXPECT_EQ(changed.error_code(), grpc::StatusCode::INTERNAL) << changed.error_message();
  EXPECT_TRUE(Client(*run.stub).login(kAdmin, kPassword).ok());
  EXPECT_TRUE(admin.licenses().count("before")) << "the old token still works";

  // Space back: everything works again, without a restart.
  ASSERT_EQ(std::remove(filler.c_str()), 0);
  ASSERT_TRUE(admin.create_license("after").ok());
  ASSERT_TRUE(admin.invalidate(before_key).ok());
  acknowledged.insert("after");

  stop(run);
  Running again = start_permitd(box);
  ASSERT_FALSE(again.address.empty());
  Client later(*again.stub);
  ASSERT_TRUE(later.login(kAdmin, kPassword).ok()) << "the password is the old one";
  auto kept = later.licenses();
  for (const auto& d : acknowledged) EXPECT_EQ(kept.count(d), 1u) << d << " was lost";
  for (const auto& d : refused) EXPECT_EQ(kept.count(d), 0u) << d << " came back";
  EXPECT_EQ(kept["before"], "inactive");
}

// A file with bytes flipped: permitd refuses to start with one line naming
// the file, or starts and answers every listing with text a strict client
// can read.
TEST_F(StateFileOnAHost, DamagedFilesAreRefusedOrServeOnlyReadableRows) {
  {
    Running run = start_permitd(box);
    ASSERT_FALSE(run.address.empty());
    Client admin(*run.stub);
    ASSERT_TRUE(admin.login(kAdmin, kPassword).ok());
    for (int i = 0; i < 40; ++i)
      ASSERT_TRUE(admin.create_license("device-" + std::to_string(i)).ok());
    stop(run);
  }
  const auto whole = box.read_file(kState);
  ASSERT_TRUE(whole);
  const std::string pristine = whole->content;
  ASSERT_GT(pristine.size(), 4096u);
  const uint32_t seed = test_seed();
  std::mt19937 rng(seed);
  int refused = 0;
  for (int copy = 0; copy < 12; ++copy) {
    SCOPED_TRACE("copy " + std::to_string(copy) + ", seed " + std::to_string(seed));
    std::string damaged = pristine;
    // Past the first page's header, where a flip only makes a file no
    // database at all: the rows are what is at stake.
    std::uniform_int_distribution<size_t> where(100, damaged.size() - 1);
    for (int i = 0; i < 8; ++i) damaged[where(rng)] ^= static_cast<char>(1 << (rng() % 8));
    box.remove(kState + "-wal");
    box.remove(kState + "-shm");
    box.write_file(kState, damaged, 0600);

    RunResult ended;
    Running run = start_permitd(box, &ended);
    if (run.address.empty()) {
      ++refused;
      EXPECT_EQ(ended.exit_code, 1) << ended.describe();
      EXPECT_EQ(ended.err.rfind("permitd: state file " + kState, 0), 0u) << ended.err;
      EXPECT_EQ(std::count(ended.err.begin(), ended.err.end(), '\n'), 1) << ended.err;
      continue;
    }
    Client admin(*run.stub);
    if (admin.login(kAdmin, kPassword).ok()) {
      license::License::ListFilterResponse resp;
      grpc::Status s = admin.list(&resp);
      EXPECT_TRUE(s.ok()) << s.error_message();
      for (const auto& l : resp.licenses())
        for (const std::string* text : {&l.license_key(), &l.device_id(), &l.creator_user(),
                                        &l.status(), &l.application(), &l.create_time()})
          EXPECT_TRUE(utf8::is_valid(*text));
    }
    stop(run);
  }
  std::printf("damaged copies refused at start: %d of 12\n", refused);
}

}  // namespace
}  // namespace e2e
