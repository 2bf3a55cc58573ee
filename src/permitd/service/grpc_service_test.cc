// Drives the real gRPC server on a free local port with the generated stub.

#include "permitd/service/grpc_service.h"

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <regex>

#include "permitd/base/request_fields.h"
#include "permitd/transport/server.h"

namespace permitd {
namespace {

// Runs the service in-process behind a real server, so a test can go through the stub or reach
// into state_ directly. A fresh fixture is built for each test, so each one starts with no
// accounts and no licenses.
class GrpcServiceTest : public ::testing::Test {
 protected:
  // No descriptor is given to the log, so its writer thread writes straight into out_ without
  // polling.
  GrpcServiceTest()
      : state_(std::string(32, 'K'), std::chrono::seconds(3600), system_clock()),
        log_(out_),
        service_(state_, log_) {}

  void SetUp() override {
    // Port 0 lets the system pick a free port, so runs in parallel do not collide.
    auto running = start_server("127.0.0.1:0", &service_);
    ASSERT_TRUE(running.ok()) << running.message();
    server_ = std::move(running.value());
    // The address must come back with the port really bound, because the stub below connects to
    // it.
    EXPECT_NE(server_.address, "127.0.0.1:0");
    stub_ = license::LicenseManager::NewStub(
        grpc::CreateChannel(server_.address, grpc::InsecureChannelCredentials()));
  }

  // Stops the server with no grace period while the service and log it calls into are still alive.
  void TearDown() override { server_.stop(std::chrono::milliseconds(0)); }

  // The code the service printed for `email`, from its output.
  std::string printed_code(const std::string& email) {
    std::smatch m;
    // The log's own thread appends to out_, so the text may be read only once the queued lines are
    // out.
    log_.wait_written();
    // The match holds iterators into this string, so the copy must live until m[1] is read. The
    // first match wins: after two codes for one address, this returns the older. Without a match
    // the result is empty.
    std::string out = out_.data;
    EXPECT_TRUE(
        std::regex_search(out, m, std::regex(" event=code email=" + email + " code=([0-9]{6})\n")));
    return m.size() > 1 ? m[1].str() : "";
  }

  // Members are destroyed in reverse order, and this order matters: the stub goes first, then the
  // server, then the service, then the log, whose destructor joins a thread that still writes to
  // out_. Moving out_ below log_ would leave that thread writing to a destroyed string.
  StringOutput out_;
  ServiceState state_;
  LineLog log_;
  LicenseService service_;
  RunningServer server_;
  std::unique_ptr<license::LicenseManager::Stub> stub_;
};

// Walks through a first start in order: setup is needed, a code is sent, the administrator is
// created with it, setup is no longer needed, login works, and the token opens the listing. Each
// step relies on the state left by the one before.
TEST_F(GrpcServiceTest, FirstRunLoginAndAuthorizedListing) {
  license::Empty empty;
  license::Guide::CheckResponse check;
  {
    // A ClientContext serves one call only, hence a new scope and context for each step.
    grpc::ClientContext ctx;
    ASSERT_TRUE(stub_->CheckIsNeedGuide(&ctx, empty, &check).ok());
    EXPECT_TRUE(check.need_guide());
  }
  {
    grpc::ClientContext ctx;
    license::Common::Email::SendRequest req;
    license::Common::Email::SendResponse resp;
    req.set_email("root@example.com");
    ASSERT_TRUE(stub_->EmailSendCode(&ctx, req, &resp).ok());
    EXPECT_EQ(resp.code(), "") << "the code is only shown on the service's output";
  }
  {
    grpc::ClientContext ctx;
    license::Guide::AdminUserGuideRequest req;
    req.set_username("root");
    req.set_password("rootpass");
    req.set_email("root@example.com");
    // Reads the code from the log, since the response above did not carry it.
    req.set_email_code(printed_code("root@example.com"));
    license::Empty resp;
    grpc::Status s = stub_->AdminUserGuide(&ctx, req, &resp);
    ASSERT_TRUE(s.ok()) << s.error_message();
  }
  {
    grpc::ClientContext ctx;
    ASSERT_TRUE(stub_->CheckIsNeedGuide(&ctx, empty, &check).ok());
    EXPECT_FALSE(check.need_guide());
  }
  license::User::LoginResponse login;
  {
    grpc::ClientContext ctx;
    license::User::LoginRequest req;
    req.set_username("root");
    req.set_password("wrong");
    grpc::Status s = stub_->UserLogin(&ctx, req, &login);
    EXPECT_EQ(s.error_code(), grpc::StatusCode::UNAUTHENTICATED);
    EXPECT_EQ(s.error_message(), "invalid username or password");
  }
  {
    grpc::ClientContext ctx;
    license::User::LoginRequest req;
    req.set_username("root");
    req.set_password("rootpass");
    ASSERT_TRUE(stub_->UserLogin(&ctx, req, &login).ok());
    EXPECT_EQ(login.user_role(), 1);
    // Two dots mean three parts, the shape of a compact JWT.
    EXPECT_EQ(std::count(login.access_token().begin(), login.access_token().end(), '.'), 2);
  }

  // An absent token sends no metadata at all, while an empty string sends an empty header; both
  // must give the same answer. The forged token is the valid one with a single character added, so
  // it differs from the accepted case only by that.
  struct Case {
    const char* what;
    std::optional<std::string> token;
    grpc::StatusCode code;
    const char* message;
  } cases[] = {
      {"no authorization", std::nullopt, grpc::StatusCode::UNAUTHENTICATED,
       "code: 10007, cannot find the token"},
      {"empty authorization", "", grpc::StatusCode::UNAUTHENTICATED,
       "code: 10007, cannot find the token"},
      {"forged", login.access_token() + "x", grpc::StatusCode::UNAUTHENTICATED,
       "code: 10007, token is invalid or expired"},
      {"logged in", login.access_token(), grpc::StatusCode::OK, ""},
  };
  for (const auto& c : cases) {
    grpc::ClientContext ctx;
    if (c.token) ctx.AddMetadata("authorization", *c.token);
    license::License::ListFilterRequest req;
    license::License::ListFilterResponse resp;
    grpc::Status s = stub_->GetLicenseList(&ctx, req, &resp);
    EXPECT_EQ(s.error_code(), c.code) << c.what;
    EXPECT_EQ(s.error_message(), c.message) << c.what;
    if (s.ok()) {
      // Nothing has been created yet, and the request sets no page, so these are the defaults.
      EXPECT_EQ(resp.total(), 0u);
      EXPECT_EQ(resp.page(), 1u);
      EXPECT_EQ(resp.page_size(), 10u);
    }
  }

  // The log (call lines are the interceptor's) never holds a password or token.
  log_.wait_written();
  const std::string& out = out_.data;
  // Searching for an empty string would match at position 0, so the two token checks below also
  // fail if login returned an empty token.
  EXPECT_EQ(out.find("rootpass"), std::string::npos);
  EXPECT_EQ(out.find(login.access_token()), std::string::npos);
  EXPECT_EQ(out.find(login.refresh_token()), std::string::npos);
}

// Checks that the presence of the custom-fields member, not its content, is carried through
// creation and listing, and that it must belong to the named application.
TEST_F(GrpcServiceTest, CreateLicenseCarriesTheCustomFieldsMember) {
  // An administrator made through the core directly keeps this test short.
  auto code = state_.send_code(std::nullopt, "root@example.com");
  ASSERT_TRUE(code.ok());
  ASSERT_TRUE(state_.setup_first_admin({"root", "pw", "root@example.com", code.value()}).ok());
  const std::string token = state_.login("root", "pw")->access_token;

  // Only the application and the presence of the member vary, so a different result can come from
  // nothing else.
  auto create = [&](const std::string& app, bool tarvo_member) {
    grpc::ClientContext ctx;
    ctx.AddMetadata("authorization", token);
    license::License::CreateRequest req;
    req.set_application(app);
    req.set_license_type("trial");
    req.set_period_unit("day");
    req.set_period_length(7);
    req.set_device_id("dev");
    // Calling the mutable accessor marks the submessage as present even though no field in it is
    // set.
    if (tarvo_member) req.mutable_tarvo();  // present though empty
    license::Empty resp;
    return stub_->CreateLicense(&ctx, req, &resp);
  };
  EXPECT_TRUE(create("tarvo", true).ok());
  grpc::Status wrong = create("morvane", true);
  EXPECT_EQ(wrong.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
  EXPECT_EQ(wrong.error_message(), "custom fields of tarvo given for application morvane");

  grpc::ClientContext ctx;
  ctx.AddMetadata("authorization", token);
  license::License::ListFilterResponse resp;
  ASSERT_TRUE(stub_->GetLicenseList(&ctx, license::License::ListFilterRequest(), &resp).ok());
  // Two creations were tried; the refused one must leave nothing behind.
  ASSERT_EQ(resp.licenses_size(), 1);
  EXPECT_TRUE(resp.licenses(0).has_tarvo());
  // The request never names a creator: it comes from the account behind the token.
  EXPECT_EQ(resp.licenses(0).creator_user(), "root");
}

// One caller's oversized or control-laden fields are refused before they
// are stored, so that no later listing can be broken or carry escapes.
TEST_F(GrpcServiceTest, OversizedAndControlFieldsAreRefused) {
  auto code = state_.send_code(std::nullopt, "root@example.com");
  ASSERT_TRUE(code.ok());
  ASSERT_TRUE(state_.setup_first_admin({"root", "pw", "root@example.com", code.value()}).ok());
  const std::string token = state_.login("root", "pw")->access_token;

  auto create = [&](const std::string& device_id) {
    grpc::ClientContext ctx;
    ctx.AddMetadata("authorization", token);
    license::License::CreateRequest req;
    req.set_application("tarvo");
    req.set_license_type("trial");
    req.set_period_unit("day");
    req.set_period_length(7);
    req.set_device_id(device_id);
    req.mutable_tarvo();  // as a client sends it: the member, its limits left out
    license::Empty resp;
    return stub_->CreateLicense(&ctx, req, &resp);
  };
  // The first two rows sit on either side of the limit: 256 bytes pass, 257 do not. The third
  // holds ESC, a one-byte control. The fourth holds C2 9B, the UTF-8 form of U+009B, a control
  // character that a check of single bytes below 0x20 would miss. Its literal is split in two
  // because a hex escape takes every hex digit that follows, and would otherwise swallow the 31.
  const struct {
    std::string device_id;
    grpc::StatusCode code;
    std::string message;
  } cases[] = {
      {std::string(kMaxDeviceIdBytes, 'd'), grpc::StatusCode::OK, ""},
      {std::string(kMaxDeviceIdBytes + 1, 'd'), grpc::StatusCode::INVALID_ARGUMENT,
       "device id is longer than 256 bytes"},
      {"dev\x1b[2J", grpc::StatusCode::INVALID_ARGUMENT,
       "device id must not contain control characters"},
      {"dev\xc2\x9b"
       "31m",
       grpc::StatusCode::INVALID_ARGUMENT, "device id must not contain control characters"},
  };
  for (const auto& c : cases) {
    grpc::Status s = create(c.device_id);
    // Prints the size rather than the id, which may be long or hold control bytes.
    EXPECT_EQ(s.error_code(), c.code) << c.device_id.size();
    EXPECT_EQ(s.error_message(), c.message);
  }
  // Far too large to be read at all.
  EXPECT_EQ(create(std::string(4 << 20, 'd')).error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);

  // The id of 4 << 20 bytes is 4194304 bytes on its own, so the other fields push that message
  // past 4 MiB, gRPC's default receive limit.
  grpc::ClientContext ctx;
  ctx.AddMetadata("authorization", token);
  license::License::ListFilterResponse resp;
  ASSERT_TRUE(stub_->GetLicenseList(&ctx, license::License::ListFilterRequest(), &resp).ok());
  EXPECT_EQ(resp.total(), 1u) << "only the first was stored";
}

}  // namespace
}  // namespace permitd
