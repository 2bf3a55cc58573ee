/*
 * Serves every gRPC method through one generic handler, so no generated service code is needed.
 * For each call the server asks Impl for a reactor, which reads the one request message, turns it
 * into a RecordedRequest and passes it to Impl::answer(); that logs it, finds the script for its
 * procedure and returns the answer the reactor sends. The scripting methods all store a function
 * in the same map, which may be changed while the server runs. The map and the log are shared
 * between the test's thread and the server's threads under `mu`.
 */
#include "fake_service.h"

#include <google/protobuf/message_lite.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/byte_buffer.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

namespace {

// Cut from the method path: "/license.LicenseManager/UserLogin" is recorded as "UserLogin", while
// "/other.Service/Get" stays whole. The leading slash that remains is how answer() tells a foreign
// service.
constexpr std::string_view kServicePrefix = "/license.LicenseManager/";

// Joins the buffer's slices, as a message may arrive in several pieces. A buffer that cannot be
// dumped gives an empty string.
std::string flatten(const grpc::ByteBuffer& buffer) {
  std::vector<grpc::Slice> slices;
  std::string out;
  if (!buffer.Dump(&slices).ok()) return out;
  for (const grpc::Slice& s : slices)
    out.append(reinterpret_cast<const char*>(s.begin()), s.size());
  return out;
}

}  // namespace

bool RecordedRequest::parse_into(google::protobuf::MessageLite* message) const {
  return message->ParseFromString(bytes);
}

FakeAnswer FakeAnswer::of(const google::protobuf::MessageLite& message) {
  FakeAnswer a;
  a.reply = message.SerializeAsString();
  return a;
}

FakeAnswer FakeAnswer::error(int code, std::string message) {
  FakeAnswer a;
  a.code = code;
  a.message = std::move(message);
  return a;
}

struct FakeService::Impl final : grpc::CallbackGenericService {
  grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* ctx) override;

  // Logs the request before the script runs, so a script that looks at the requests finds its own
  // call among them. The script is copied out under the lock, so set() may replace it while the
  // copy is running.
  FakeAnswer answer(const RecordedRequest& request) {
    std::function<FakeAnswer(const RecordedRequest&)> script;
    {
      std::lock_guard lock(mu);
      log.push_back(request);
      auto it = scripts.find(request.procedure);
      if (it != scripts.end()) script = it->second;
    }
    // Outside the lock, so that a script may look at the recorded requests.
    if (script) return script(request);
    // 12 is gRPC's UNIMPLEMENTED, what a real server says of a service it lacks. A script set
    // under the full path is found above and comes first.
    if (request.procedure.starts_with('/')) return FakeAnswer::error(12, "unknown service");
    return FakeAnswer{};
  }

  void set(const std::string& procedure, std::function<FakeAnswer(const RecordedRequest&)> f) {
    std::lock_guard lock(mu);
    scripts[procedure] = std::move(f);
  }

  std::string address;
  std::unique_ptr<grpc::Server> server;
  // Guards `scripts` and `log`. It is not recursive, so code that holds it must not call a method
  // that takes it.
  mutable std::mutex mu;
  std::map<std::string, std::function<FakeAnswer(const RecordedRequest&)>> scripts;
  std::vector<RecordedRequest> log;
};

namespace {

// One call: read the single request message, record it, answer it.
class UnaryReactor final : public grpc::ServerGenericBidiReactor {
 public:
  UnaryReactor(FakeService::Impl* impl, grpc::GenericCallbackServerContext* ctx)
      : impl_(impl), ctx_(ctx) {
    // The read fills `request_` after the constructor has returned, which is why the buffer is a
    // member and not a local.
    StartRead(&request_);
  }

  void OnReadDone(bool ok) override {
    // The client ended its side without sending a message. Such a call is neither recorded nor
    // shown to a script.
    if (!ok) {
      Finish(grpc::Status(grpc::StatusCode::INTERNAL, "no request message"));
      return;
    }
    RecordedRequest r;
    const std::string& method = ctx_->method();
    r.procedure =
        method.starts_with(kServicePrefix) ? method.substr(kServicePrefix.size()) : method;
    r.bytes = flatten(request_);
    const auto& md = ctx_->client_metadata();
    if (auto it = md.find("authorization"); it != md.end()) {
      r.has_authorization = true;
      // The metadata value is a view with a length and no promised ending zero, so it is copied by
      // size.
      r.authorization.assign(it->second.data(), it->second.size());
    }

    FakeAnswer a = impl_->answer(r);
    // `cancel` is tested first and wins over a `code` set in the same answer.
    if (a.cancel) {
      ctx_->TryCancel();
      Finish(grpc::Status::CANCELLED);
    } else if (a.code != 0) {
      Finish(grpc::Status(static_cast<grpc::StatusCode>(a.code), a.message));
    } else {
      grpc::Slice slice(a.reply.data(), a.reply.size());
      // An empty `reply` still makes a message, one of zero bytes, which the client decodes as all
      // defaults. `reply_` is a member because the write goes on after this method returns.
      reply_ = grpc::ByteBuffer(&slice, 1);
      StartWriteAndFinish(&reply_, grpc::WriteOptions(), grpc::Status::OK);
    }
  }

  // The last callback of a call, made after Finish or StartWriteAndFinish is complete; nothing
  // touches the reactor afterwards, so it can free itself.
  void OnDone() override { delete this; }

 private:
  FakeService::Impl* impl_;
  grpc::GenericCallbackServerContext* ctx_;
  grpc::ByteBuffer request_;
  grpc::ByteBuffer reply_;
};

}  // namespace

grpc::ServerGenericBidiReactor* FakeService::Impl::CreateReactor(
    grpc::GenericCallbackServerContext* ctx) {
  return new UnaryReactor(this, ctx);
}

FakeService::FakeService(const std::vector<std::string>& more_addresses)
    : impl_(std::make_unique<Impl>()) {
  int port = 0;
  grpc::ServerBuilder builder;
  // gRPC stores the chosen port in `port` during BuildAndStart(), so it is 0 until then and stays
  // 0 if the address could not be bound.
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
  for (const std::string& address : more_addresses) {
    builder.AddListeningPort(address, grpc::InsecureServerCredentials());
  }
  // The server keeps a plain pointer to Impl, so Impl has to outlive the serving; the destructor
  // sees to that by waiting.
  builder.RegisterCallbackGenericService(impl_.get());
  // Oversized replies are a test case of their own; let them through.
  builder.SetMaxSendMessageSize(-1);
  builder.SetMaxReceiveMessageSize(-1);
  impl_->server = builder.BuildAndStart();
  if (!impl_->server || port == 0) {
    ADD_FAILURE() << "fake service: cannot listen on 127.0.0.1";
    std::abort();
  }
  impl_->address = "127.0.0.1:" + std::to_string(port);
}

FakeService::~FakeService() {
  // Calls still running are cancelled rather than waited for.
  impl_->server->Shutdown(std::chrono::system_clock::now());
  // Returns once the server has finished its calls, so none is still using `impl_` when it is
  // destroyed.
  impl_->server->Wait();
}

const std::string& FakeService::address() const { return impl_->address; }

void FakeService::reply(const std::string& procedure,
                        const google::protobuf::MessageLite& message) {
  // Serialized here, once: later changes to `message` do not alter the scripted reply.
  FakeAnswer a = FakeAnswer::of(message);
  impl_->set(procedure, [a](const RecordedRequest&) { return a; });
}

// Takes the bytes as they are, so a test can also send a reply that does not decode.
void FakeService::reply_bytes(const std::string& procedure, std::string bytes) {
  FakeAnswer a;
  a.reply = std::move(bytes);
  impl_->set(procedure, [a](const RecordedRequest&) { return a; });
}

void FakeService::fail(const std::string& procedure, int code, std::string message) {
  FakeAnswer a = FakeAnswer::error(code, std::move(message));
  impl_->set(procedure, [a](const RecordedRequest&) { return a; });
}

void FakeService::cancel(const std::string& procedure) {
  FakeAnswer a;
  a.cancel = true;
  impl_->set(procedure, [a](const RecordedRequest&) { return a; });
}

void FakeService::on(const std::string& procedure,
                     std::function<FakeAnswer(const RecordedRequest&)> answer) {
  impl_->set(procedure, std::move(answer));
}

std::vector<RecordedRequest> FakeService::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

// `procedure` is compared with the recorded name: the short one for the license service, the full
// path for a foreign one.
std::vector<RecordedRequest> FakeService::requests(std::string_view procedure) const {
  std::lock_guard lock(impl_->mu);
  std::vector<RecordedRequest> out;
  for (const RecordedRequest& r : impl_->log) {
    if (r.procedure == procedure) out.push_back(r);
  }
  return out;
}

void FakeService::clear_requests() {
  std::lock_guard lock(impl_->mu);
  impl_->log.clear();
}

std::vector<std::string> FakeService::procedures() const {
  std::vector<std::string> names;
  // requests() takes the lock and returns a copy, so no lock is held here.
  for (const RecordedRequest& r : requests()) names.push_back(r.procedure);
  return names;
}
