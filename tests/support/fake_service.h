#pragma once
// A scriptable stand-in for the license service, for tests. It listens on
// 127.0.0.1 at a port of its own choosing, answers every procedure from a
// script set by the test, and records every request it receives together
// with its "authorization" metadata.
//
// A procedure without a script is answered with an empty reply, which
// decodes as the response message with every field at its zero value.
//
//   FakeService fake;
//   license::Guide::CheckResponse check;
//   check.set_need_guide(true);
//   fake.reply("CheckIsNeedGuide", check);
//   fake.fail("GetLicenseList", 16, "code: 10007 token expired");
//   ... run the program against fake.address() ...
//   auto list = fake.requests("GetLicenseList");
//   auto req = list.at(0).as<license::License::ListFilterRequest>();

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace google::protobuf {
class MessageLite;
}

// One request as the fake received it.
struct RecordedRequest {
  std::string procedure;  // "GetLicenseList"; the full path for a foreign service
  std::string bytes;      // the request message as sent
  bool has_authorization = false;
  std::string authorization;  // the metadata value, when present

  // Decodes the request; false when the bytes are not a `M`.
  bool parse_into(google::protobuf::MessageLite* message) const;
  template <class M>
  M as() const {
    M m;
    parse_into(&m);
    return m;
  }
};

// How the fake answers one call.
struct FakeAnswer {
  int code = 0;         // gRPC status code; 0 sends `reply`
  std::string message;  // status message, when `code` is not 0
  std::string reply;    // the reply's bytes, when `code` is 0
  bool cancel = false;  // end the call abruptly instead (the client sees it
                        // cancelled), as a service that dies mid-call would

  static FakeAnswer of(const google::protobuf::MessageLite& message);
  static FakeAnswer error(int code, std::string message);
};

class FakeService {
 public:
  // Starts serving on 127.0.0.1 and on `more_addresses` (gRPC's listening
  // forms: "unix:/path", "unix-abstract:name"); aborts the test on failure.
  explicit FakeService(const std::vector<std::string>& more_addresses = {});
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // "127.0.0.1:<port>"
  const std::string& address() const;

  // Scripts, by procedure name ("UserLogin"); a later script for the same
  // procedure replaces the earlier one.
  void reply(const std::string& procedure, const google::protobuf::MessageLite& message);
  void reply_bytes(const std::string& procedure, std::string bytes);
  void fail(const std::string& procedure, int code, std::string message);
  void cancel(const std::string& procedure);
  // The most general script: `answer` sees each request and decides. It runs
  // on a server thread.
  void on(const std::string& procedure, std::function<FakeAnswer(const RecordedRequest&)> answer);

  // Requests received so far, in arrival order: all of them, or those of one
  // procedure.
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests(std::string_view procedure) const;
  // The procedures of the requests received so far, in arrival order.
  std::vector<std::string> procedures() const;
  void clear_requests();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
