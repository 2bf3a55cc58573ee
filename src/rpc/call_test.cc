// The call layer over a scripted transport: metadata, the token-error rule,
// error texts and decoding, with no network involved.

#include <google/protobuf/arena.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "proto/license/message.pb.h"
#include "rpc/client.h"
#include "rpc/transport.h"

namespace rpc {
namespace {

// One call as the transport saw it. The request is copied because the view it came in points to
// bytes that end with the call.
struct SentCall {
  std::string path;
  std::string request;
  Metadata metadata;
};

// Stands in for the network: records each call, then answers with whatever `result` and
// `next_reply` hold at that moment. Both stay set until a test changes them, so one script can
// serve several calls.
class ScriptedTransport : public Transport {
 public:
  CallStatus unary(const std::string& method_path, std::string_view request,
                   const Metadata& metadata, Reply* reply) override {
    sent.push_back({method_path, std::string(request), metadata});
    // As the reply is filled in only on success, a test that scripts an error need not script a
    // reply too.
    if (result.ok()) *reply = next_reply;
    return result;
  }

  void answer(std::string bytes) { next_reply = Reply::from_string(std::move(bytes)); }

  std::vector<SentCall> sent;
  CallStatus result;
  Reply next_reply;
};

class CallTest : public testing::Test {
 protected:
  Client public_client() { return Client{transport_, nullptr}; }
  // The callbacks capture the fixture, not a copy of the token, so a test may change `token_`
  // after building the client. The client must not be called once the fixture is gone.
  Client authed_client() {
    return Client{transport_, std::make_shared<const Credentials>(
                                  Credentials{[this] { return token_; }, [this] { ++refused_; }})};
  }

  std::string token_ = "access-1";
  int refused_ = 0;  // how often the client reported the token refused
  std::shared_ptr<ScriptedTransport> transport_ = std::make_shared<ScriptedTransport>();
};

// The page numbers make the request bytes non-empty, so the comparison below would notice a
// request that was dropped.
TEST_F(CallTest, PublicCallSendsPathAndBytesWithoutMetadata) {
  Client c = public_client();
  license::License::ListFilterRequest req;
  req.set_page(2);
  req.set_page_size(10);
  license::License::ListFilterResponse reply;
  reply.set_total(7);
  transport_->answer(reply.SerializeAsString());

  license::License::ListFilterResponse got;
  ASSERT_TRUE(call(c, "GetLicenseList", req, &got).ok());
  EXPECT_EQ(got.total(), 7u);
  ASSERT_EQ(transport_->sent.size(), 1u);
  EXPECT_EQ(transport_->sent[0].path, "/license.LicenseManager/GetLicenseList");
  EXPECT_EQ(transport_->sent[0].request, req.SerializeAsString());
  EXPECT_TRUE(transport_->sent[0].metadata.empty());
}

TEST_F(CallTest, AuthorizationIsTheTokenAsCachedAtEachCall) {
  Client c = authed_client();  // built before the token changes
  // One object can be both request and reply, since the request is serialized before the reply is
  // parsed into it.
  license::Empty empty;
  // An empty token still gives an entry, spaces are kept, and no "Bearer" prefix is added or
  // removed.
  for (std::string token : {"access-1", "", " spaced  token ", "Bearer x"}) {
    token_ = token;
    ASSERT_TRUE(call(c, "GetUserInfo", empty, &empty).ok());
    EXPECT_EQ(transport_->sent.back().metadata, (Metadata{{"authorization", token}})) << token;
  }
}

TEST_F(CallTest, NonPrintableTokenIsRefusedBeforeSending) {
  Client c = authed_client();
  license::Empty empty;
  // The bytes sit around the accepted range 0x20 to 0x7e: 0x1f is just below it, 0x7f just above.
  // The last token needs its explicit length, or the string would end at the zero byte.
  for (const std::string& token :
       std::vector<std::string>{"a\tb", "a\x1f", "a\x7f", "caf\xc3\xa9", std::string("a\0b", 3)}) {
    token_ = token;
    Status st = call(c, "GetUserInfo", empty, &empty);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.message(),
              "rpc error: code = Internal desc = header key \"authorization\" contains value "
              "with non-printable ASCII characters");
  }
  // The check returns before the transport is reached and before the token-error rule, so nothing
  // is sent and the owner is not told to forget the token.
  EXPECT_TRUE(transport_->sent.empty());
  EXPECT_EQ(refused_, 0);
}

// The rule goes by the text alone, whatever the status code, and both of its searches are plain,
// case-sensitive substring searches.
TEST_F(CallTest, TokenErrorRule) {
  struct Case {
    int code;
    std::string message;
    bool fires;
  };
  // "code: 100071" fires because it contains "code: 10007", while "code:10007" lacks the space.
  // The "cannot find the token" exception holds on either side of the code.
  const Case cases[] = {
      {16, "code: 10007, token expired", true},
      {2, "token invalid (code: 10007)", true},
      {2, "code: 100071 also matches", true},
      {16, "code: 10007 cannot find the token", false},
      {16, "cannot find the token; code: 10007", false},
      {16, "code: 1000 token expired", false},
      {16, "Code: 10007 token expired", false},
      {16, "code:10007", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Reset for each case, so that the count below is that of a single call.
    refused_ = 0;
    transport_->result = {c.code, c.message};

    Client client = authed_client();
    license::Empty empty;
    Status st = call(client, "GetUserInfo", empty, &empty);
    ASSERT_FALSE(st.ok());
    std::string text =
        "rpc error: code = " + std::string(c.code == 16 ? "Unauthenticated" : "Unknown") +
        " desc = " + c.message;
    if (c.fires) {
      EXPECT_EQ(st.message(), "token error [" + text + "], clearing the cached token");
    } else {
      EXPECT_EQ(st.message(), text);
    }
    EXPECT_EQ(refused_, c.fires ? 1 : 0);
  }
}

// With null credentials there is nobody to tell, so even a text that matches the rule comes back
// without the "token error" wrapping.
TEST_F(CallTest, PublicClientNeverAppliesTheTokenRule) {
  transport_->result = {16, "code: 10007 token expired"};
  Client c = public_client();
  license::User::LoginRequest req;
  license::User::LoginResponse resp;
  Status st = call(c, "UserLogin", req, &resp);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(), "rpc error: code = Unauthenticated desc = code: 10007 token expired");
  EXPECT_EQ(refused_, 0);
}

TEST_F(CallTest, ErrorStatusTexts) {
  Client c = public_client();
  license::Empty empty;
  // An empty message leaves the space after "desc =" in place, and a code without a name is
  // written as its number.
  const std::pair<CallStatus, std::string> cases[] = {
      {{5, "license not found"}, "rpc error: code = NotFound desc = license not found"},
      {{3, ""}, "rpc error: code = InvalidArgument desc = "},
      {{42, "odd"}, "rpc error: code = Code(42) desc = odd"},
  };
  for (const auto& [result, text] : cases) {
    transport_->result = result;
    Status st = call(c, "DeleteLicense", empty, &empty);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.message(), text);
  }
}

// Rows with an odd index carry a nested message and the others do not, so the rows differ in
// length and pieces end at different places within them.
license::License::ListFilterResponse sample_list(int rows) {
  license::License::ListFilterResponse r;
  r.set_total(rows);
  r.set_page(1);
  r.set_page_size(rows);
  for (int i = 0; i < rows; ++i) {
    auto* l = r.add_licenses();
    l->set_license_key("key-" + std::to_string(i));
    l->set_application(i % 2 ? "tarvo" : "morvane");
    l->set_status("valid");
    if (i % 2) l->mutable_tarvo()->set_tarvo_max_clients(i);
  }
  return r;
}

// A received reply may arrive in pieces of any size, empty ones included.
TEST_F(CallTest, DecodesAReplySplitIntoPieces) {
  const std::string bytes = sample_list(50).SerializeAsString();
  for (size_t piece : {1u, 3u, 7u, 64u, 1000u}) {
    SCOPED_TRACE(piece);
    // The chunks are only views into this string. Handing it to `r.owner` lets each copy of the
    // reply keep the bytes alive.
    auto owned = std::make_shared<std::string>(bytes);
    Reply r;
    for (size_t at = 0; at < owned->size(); at += piece) {
      r.chunks.emplace_back(std::string_view(*owned).substr(at, piece));
      r.chunks.emplace_back();  // empty pieces are skipped
    }
    r.owner = owned;
    transport_->next_reply = r;

    Client c = public_client();
    license::License::ListFilterRequest req;
    google::protobuf::Arena arena;
    // The arena owns the message, so it is not deleted here and must not be used after the arena
    // goes.
    auto* got =
        google::protobuf::Arena::CreateMessage<license::License::ListFilterResponse>(&arena);
    ASSERT_TRUE(call(c, "GetLicenseList", req, got).ok());
    EXPECT_EQ(got->SerializeAsString(), bytes);
  }
}

TEST_F(CallTest, RepeatedIntsDecodePackedOrNotAndUnknownFieldsAreSkipped) {
  // A tag is the field number times 8 plus the wire type, in groups of 7 bits, lowest first. So
  // 0x98 0x06 is 24 + 6 * 128 = 792 = 99 * 8 + 0, a varint in field 99.
  const std::string bytes = std::string("\x0a\x03\x01\x02\x03", 5)  // day, packed
                            + std::string("\x10\x05\x10\x06", 4)    // month, unpacked
                            + std::string("\x98\x06\x01", 3)        // field 99, varint
                            + std::string("\xa2\x06\x02hi", 5)      // field 100, bytes
                            + std::string("\x20\x01", 2);           // unlimited
  transport_->answer(bytes);
  Client c = public_client();
  license::Empty req;
  license::License::DefaultConfigResponse::LicensePeriods got;
  ASSERT_TRUE(call(c, "GetLicenseDefaultConfig", req, &got).ok());
  EXPECT_EQ(std::vector<int>(got.day().begin(), got.day().end()), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(std::vector<int>(got.month().begin(), got.month().end()), (std::vector<int>{5, 6}));
  EXPECT_TRUE(got.unlimited());
}

TEST_F(CallTest, UndecodableReplyIsAnInternalErrorAndLogsNothing) {
  // The first case announces 5 bytes but holds 2. In the last, 0xc3 opens a two-byte character
  // that 0x28 cannot continue.
  const std::string cases[] = {
      std::string("\x0a\x05", 2) + "ab",   // truncated string
      std::string("\xff\xff\xff", 3),      // not a tag
      std::string("\x1a\x02\xc3\x28", 4),  // username with invalid UTF-8
  };
  for (const std::string& bytes : cases) {
    transport_->answer(bytes);
    Client c = public_client();
    license::Empty req;
    license::User::UserInfoResponse got;
    // A value from before the call shows that a failed decode clears the message.
    got.set_id("stale");
    testing::internal::CaptureStderr();
    Status st = call(c, "GetUserInfo", req, &got);
    // Capturing ends before the first assertion that can leave the test, so stderr is restored on
    // failure too.
    std::string logged = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(st.message().starts_with(
        "rpc error: code = Internal desc = grpc: failed to unmarshal the received message: "))
        << st.message();
    EXPECT_EQ(got.id(), "");
    EXPECT_EQ(logged, "");
  }
}

}  // namespace
}  // namespace rpc
