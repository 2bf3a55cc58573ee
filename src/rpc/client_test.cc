// Both clients against the fake service over loopback: what reaches the wire
// and what comes back through gRPC itself.

#include "rpc/client.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "proto/license/message.pb.h"
#include "support/fake_service.h"
#include "support/temp_dir.h"

namespace rpc {
namespace {

// Runs one fake service per test and builds clients for its address. The credentials read `token_`
// through the fixture, so a change to it reaches a client already built.
class ClientTest : public testing::Test {
 protected:
  Client public_client() {
    Result<Client> c = make_public_client(fake_.address(), {});
    EXPECT_TRUE(c.ok());
    return c.value();
  }
  Client authed_client() {
    Result<Client> c = make_authenticated_client(fake_.address(), {}, credentials_);
    EXPECT_TRUE(c.ok());
    return c.value();
  }

  FakeService fake_;
  std::string token_;
  int refused_ = 0;  // how often the client reported the token refused
  Credentials credentials_{[this] { return token_; }, [this] { ++refused_; }};
};

// Pins the exact encoding of requests, above all which unset, empty or zero fields are written at
// all.
TEST_F(ClientTest, RequestBytesOnTheWire) {
  using license::License;
  License::CreateRequest tarvo;
  tarvo.set_application("tarvo");
  // Touching the nested message is enough to make it present: it is sent as tag 0x42 (8 * 8 + 2)
  // with length 0.
  tarvo.mutable_tarvo();
  License::CreateRequest morvane;
  morvane.set_application("morvane");
  // A zero is the default and is not written, so this nested message is present but empty as well.
  morvane.mutable_morvane()->set_morv_max_monitoring_clients(0);
  License::CreateRequest other;
  other.set_application("x");
  License::CreateRequest negative;
  // A negative number is widened to 64 bits before encoding, so -1 takes ten bytes after its tag:
  // nine of 0xff and one of 0x01.
  negative.set_period_length(-1);
  License::LicenseKey empty_key;

  // Lengths are given because two of the strings end in a zero byte, which a plain literal would
  // lose.
  const std::pair<const google::protobuf::MessageLite*, std::string> cases[] = {
      {&tarvo, std::string("\x0a\x05tarvo\x42\x00", 9)},
      {&morvane, std::string("\x0a\x07morvane\x4a\x00", 11)},
      {&other, std::string("\x0a\x01x", 3)},
      {&negative, std::string("\x20\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11)},
      {&empty_key, ""},
  };
  Client c = public_client();
  for (const auto& [request, bytes] : cases) {
    license::Empty reply;
    ASSERT_TRUE(call(c, "CreateLicense", *request, &reply).ok());
    EXPECT_EQ(fake_.requests().back().bytes, bytes);
  }
}

TEST_F(ClientTest, AuthorizationMetadata) {
  license::Empty empty;
  Client pub = public_client();
  Client auth = authed_client();

  ASSERT_TRUE(call(pub, "CheckIsNeedGuide", empty, &empty).ok());
  // Set after the client was built, so the service sees it only if the token is read at the call.
  token_ = "";
  ASSERT_TRUE(call(auth, "GetUserInfo", empty, &empty).ok());
  token_ = "eyJ.x.y";
  ASSERT_TRUE(call(auth, "GetUserInfo", empty, &empty).ok());

  auto sent = fake_.requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].procedure, "CheckIsNeedGuide");
  EXPECT_FALSE(sent[0].has_authorization);
  // Presence and value are checked apart, since an empty token must still send the entry, unlike a
  // public client.
  EXPECT_TRUE(sent[1].has_authorization);
  EXPECT_EQ(sent[1].authorization, "");
  EXPECT_TRUE(sent[2].has_authorization);
  EXPECT_EQ(sent[2].authorization, "eyJ.x.y");
}

// Here the service's own record shows that nothing was sent, since 0x01 lies below the printable
// range.
TEST_F(ClientTest, NonPrintableTokenNeverReachesTheService) {
  token_ = "tok\x01";
  Client auth = authed_client();
  license::Empty empty;
  Status st = call(auth, "GetUserInfo", empty, &empty);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(),
            "rpc error: code = Internal desc = header key \"authorization\" contains value "
            "with non-printable ASCII characters");
  EXPECT_TRUE(fake_.requests().empty());
}

// Checks both directions: the scripted reply arrives decoded, and the service can decode the
// request it received.
TEST_F(ClientTest, ReplyDecodes) {
  license::User::LoginResponse login;
  login.set_access_token("a.b.c");
  login.set_refresh_token("r");
  fake_.reply("UserLogin", login);
  Client c = public_client();
  license::User::LoginRequest req;
  req.set_username("admin");
  license::User::LoginResponse got;
  ASSERT_TRUE(call(c, "UserLogin", req, &got).ok());
  EXPECT_EQ(got.access_token(), "a.b.c");
  EXPECT_EQ(fake_.requests("UserLogin").at(0).as<license::User::LoginRequest>().username(),
            "admin");
}

TEST_F(ClientTest, ServiceErrors) {
  struct Case {
    int code;
    std::string message;
    std::string text;
  };
  // The last case holds the token code, but the "cannot find the token" beside it keeps the rule
  // from firing, so an authenticated client passes the text on unchanged.
  const Case cases[] = {
      {5, "license not found", "rpc error: code = NotFound desc = license not found"},
      {7, "", "rpc error: code = PermissionDenied desc = "},
      {16, "code: 10007 cannot find the token",
       "rpc error: code = Unauthenticated desc = code: 10007 cannot find the token"},
  };
  Client c = authed_client();
  for (const Case& k : cases) {
    // Scripted anew in each round while the client stays the same, so an earlier failure must not
    // affect the next call.
    fake_.fail("DeleteLicense", k.code, k.message);
    license::License::LicenseKey key;
    license::Empty reply;
    Status st = call(c, "DeleteLicense", key, &reply);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.message(), k.text);
  }
}

// The status text gRPC delivers is what the token rule searches, so code and message must come
// through the wire intact.
TEST_F(ClientTest, TokenErrorFromTheServiceIsReported) {
  token_ = "a";
  fake_.fail("GetLicenseList", 16, "code: 10007 token expired");
  Client c = authed_client();
  license::License::ListFilterRequest req;
  license::License::ListFilterResponse resp;
  Status st = call(c, "GetLicenseList", req, &resp);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(),
            "token error [rpc error: code = Unauthenticated desc = code: 10007 token expired], "
            "clearing the cached token");
  EXPECT_EQ(refused_, 1);
}

TEST_F(ClientTest, UnreachableServiceFailsAtOnceAsUnavailable) {
  std::string address;
  {
    // The service lives only in this block. Its address is kept, and by the time of the call
    // nothing listens there.
    FakeService gone;
    address = gone.address();
  }
  Result<Client> c = make_public_client(address, {});  // building does not connect
  ASSERT_TRUE(c.ok());
  license::Empty empty;
  Status st = call(c.value(), "CheckIsNeedGuide", empty, &empty);
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(st.message().starts_with("rpc error: code = Unavailable desc = ")) << st.message();
}

// The largest accepted reply is 4 MiB; one byte more is refused by gRPC and
// reported in the program's words.
TEST_F(ClientTest, ReplySizeLimit) {
  // Builds a reply of exactly `total` encoded bytes. The fixed 5 holds only while the content
  // length needs a four-byte varint, from 2097152 to 268435455; the size check would show a total
  // outside that.
  auto export_of_size = [](size_t total) {
    license::License::ExportResponse r;
    // one tag byte and a four-byte length ahead of the content
    r.set_content(std::string(total - 5, 'x'));
    std::string bytes = r.SerializeAsString();
    EXPECT_EQ(bytes.size(), total);
    return bytes;
  };
  Client c = public_client();
  license::License::LicenseKey key;

  fake_.reply_bytes("ExportLicense", export_of_size(4194304));
  license::License::ExportResponse got;
  ASSERT_TRUE(call(c, "ExportLicense", key, &got).ok());
  // 4194304 bytes less the 5 ahead of the content.
  EXPECT_EQ(got.content().size(), 4194299u);

  fake_.reply_bytes("ExportLicense", export_of_size(4194305));
  Status st = call(c, "ExportLicense", key, &got);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(),
            "rpc error: code = ResourceExhausted desc = grpc: received message larger than max "
            "(4194305 vs. 4194304)");
}

// The decoding failure must read the same when the bytes come through gRPC as when a scripted
// transport supplies them.
TEST_F(ClientTest, UndecodableReply) {
  fake_.reply_bytes("GetUserInfo", std::string("\x1a\x02\xc3\x28", 4));  // invalid UTF-8
  Client c = authed_client();
  license::Empty req;
  license::User::UserInfoResponse got;
  Status st = call(c, "GetUserInfo", req, &got);
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(st.message().starts_with(
      "rpc error: code = Internal desc = grpc: failed to unmarshal the received message: "))
      << st.message();
}

TEST_F(ClientTest, StatusCodeAboveSixteen) {
  // 20 still fits the server library's status enumeration; the mocked
  // transport in call_test covers larger numbers.
  fake_.fail("GetUserInfo", 20, "odd");
  Client c = public_client();
  license::Empty empty;
  Status st = call(c, "GetUserInfo", empty, &empty);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(), "rpc error: code = Code(20) desc = odd");
}

// The status name is spelled with one "l". Only the start is compared, leaving the message after
// it open.
TEST_F(ClientTest, CancelledCall) {
  fake_.cancel("GetUserInfo");
  Client c = public_client();
  license::Empty empty;
  Status st = call(c, "GetUserInfo", empty, &empty);
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(st.message().starts_with("rpc error: code = Canceled desc = ")) << st.message();
}

// Every form of address reaches the service over a connection the client
// makes itself: host names through the host's resolver, address lists
// tried in turn, Unix sockets by path and by abstract name.
TEST(ClientDial, EveryTargetFormReachesTheService) {
  // Declared before the service, so the directory is removed only after the service that has its
  // socket there is gone.
  TempDir dir;
  const std::string socket = dir.path() + "/svc.sock";
  // An abstract name is no file in the temporary directory but is shared with other processes, so
  // the process id keeps parallel test runs apart.
  const std::string abstract = "permitctl-test-" + std::to_string(getpid());
  FakeService fake({"unix:" + socket, "unix-abstract:" + abstract});
  // The port is what follows the last colon of the address.
  const std::string port = fake.address().substr(fake.address().rfind(':') + 1);
  for (const std::string& target : {
           fake.address(),
           "localhost:" + port,
           "dns:///127.0.0.1:" + port,
           "dns:localhost:" + port,
           "ipv4:127.0.0.1:" + port,
           "ipv4:127.0.0.1:1,127.0.0.1:" + port,  // nothing listens on port 1
           "unix:" + socket,
           "unix://" + socket,
           "unix-abstract:" + abstract,
       }) {
    // A client for each target, so no call can pass by using the connection of an earlier one.
    Result<Client> c = make_public_client(target, {});
    ASSERT_TRUE(c.ok()) << target;
    license::Empty empty;
    license::Guide::CheckResponse got;
    Status st = call(c.value(), "CheckIsNeedGuide", empty, &got);
    EXPECT_TRUE(st.ok()) << target << ": " << st.message();
  }
  // Nine targets with one call each: the address list, too, delivers its call once although its
  // first address fails.
  EXPECT_EQ(fake.requests("CheckIsNeedGuide").size(), 9u);
}

// A client whose connection the service closed (here by going away and
// coming back) connects again for its next call.
TEST(ClientDial, ACallAfterTheServiceClosedTheConnectionConnectsAgain) {
  TempDir dir;
  const std::string target = "unix:" + dir.path() + "/svc.sock";
  // Built before any service listens on the socket, which works because building does not connect.
  Result<Client> c = make_public_client(target, {});
  ASSERT_TRUE(c.ok());
  license::Empty empty;
  license::Guide::CheckResponse got;
  {
    // Leaving this block destroys the service and closes the connection that the client still
    // holds.
    FakeService first({target});
    ASSERT_TRUE(call(c.value(), "CheckIsNeedGuide", empty, &got).ok());
  }
  FakeService second({target});
  Status st = call(c.value(), "CheckIsNeedGuide", empty, &got);
  EXPECT_TRUE(st.ok()) << st.message();
  // The call after the restart arrives exactly once, so connecting again does not send it twice.
  EXPECT_EQ(second.requests("CheckIsNeedGuide").size(), 1u);
}

// These targets pass the check made when building, so their errors show up only at the call, each
// under the code Unavailable.
TEST(ClientDial, FailuresToConnectAreUnavailable) {
  struct Case {
    const char* target;
    const char* message;  // what the message starts with
  };
  // For a list, the error names the last address tried, here port 2. The top-level name "invalid"
  // is reserved and never resolves. An "ipv4:" target takes numeric addresses, so a host name
  // there is refused.
  const Case cases[] = {
      {"127.0.0.1:1",
       "failed to connect to all addresses; last error: ipv4:127.0.0.1:1: connection refused"},
      {"ipv4:127.0.0.1:1,127.0.0.1:2",
       "failed to connect to all addresses; last error: ipv4:127.0.0.1:2: connection refused"},
      {"unix:/nonexistent/svc.sock",
       "failed to connect to all addresses; last error: unix:/nonexistent/svc.sock: no such file "
       "or directory"},
      {"name.invalid:1", "DNS resolution failed for name.invalid:1: "},
      {"dns://192.0.2.1/svc.example:1", "a DNS server of its own is not supported"},
      {"ipv4:svc.example:1", "invalid address \"svc.example:1\""},
  };
  for (const Case& c : cases) {
    Result<Client> client = make_public_client(c.target, {});  // building does not connect
    ASSERT_TRUE(client.ok()) << c.target;
    license::Empty empty;
    Status st = call(client.value(), "CheckIsNeedGuide", empty, &empty);
    ASSERT_FALSE(st.ok()) << c.target;
    // Only the start is compared, since the resolver's own words may follow.
    EXPECT_TRUE(
        st.message().starts_with(std::string("rpc error: code = Unavailable desc = ") + c.message))
        << c.target << ": " << st.message();
  }
}

// "%zz" is no valid escape, as "z" is no hex digit. Both builders must report it alike, because
// the authenticated one goes through the public one.
TEST(ClientBuild, UnparsableTargetDoesNotConnect) {
  const std::string target = "127.0.0.1:20088%zz";
  const std::string error =
      R"(did not connect: parse "127.0.0.1:20088%zz": invalid URL escape "%zz")";
  Result<Client> pub = make_public_client(target, {});
  ASSERT_FALSE(pub.ok());
  EXPECT_EQ(pub.message(), error);
  // Empty callbacks will do: the builder fails before it stores the credentials, and nothing calls
  // them.
  Result<Client> auth = make_authenticated_client(target, {}, Credentials{});
  ASSERT_FALSE(auth.ok());
  EXPECT_EQ(auth.message(), error);
}

}  // namespace
}  // namespace rpc
