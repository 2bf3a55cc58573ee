/*
 * Answers every gRPC method on a loopback port with the same bytes, with gzip as the server's
 * default compression. The generic service makes one reactor per call, which reads one request,
 * ignores its content and finishes with the stored reply.
 */
#include "support/compressing_service.h"

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/support/server_callback.h>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

struct CompressingService::Impl final : grpc::CallbackGenericService {
  grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* ctx) override;

  // Reactors hold a reference to this string, so it must stay unchanged and outlive every call.
  std::string reply;
  std::string address;
  std::unique_ptr<grpc::Server> server;
};

namespace {

// Reads the request, then sends the reply and OK.
class ReplyReactor final : public grpc::ServerGenericBidiReactor {
 public:
  explicit ReplyReactor(const std::string& reply) : reply_text_(reply) { StartRead(&request_); }
  void OnReadDone(bool ok) override {
    if (!ok) {
      Finish(grpc::Status(grpc::StatusCode::INTERNAL, "no request message"));
      return;
    }
    grpc::Slice slice(reply_text_);
    // Kept as a member because the buffer must live until the asynchronous write completes.
    reply_ = grpc::ByteBuffer(&slice, 1);
    StartWriteAndFinish(&reply_, grpc::WriteOptions(), grpc::Status::OK);
  }
  // The last callback of a call, so the reactor can free itself here.
  void OnDone() override { delete this; }

 private:
  const std::string& reply_text_;
  grpc::ByteBuffer request_;
  grpc::ByteBuffer reply_;
};

}  // namespace

grpc::ServerGenericBidiReactor* CompressingService::Impl::CreateReactor(
    grpc::GenericCallbackServerContext*) {
  return new ReplyReactor(reply);
}

CompressingService::CompressingService(std::string reply) : impl_(std::make_unique<Impl>()) {
  impl_->reply = std::move(reply);
  int port = 0;
  grpc::ServerBuilder builder;
  // Port 0 lets the system pick a free port, which BuildAndStart stores in `port`.
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
  builder.SetDefaultCompressionAlgorithm(GRPC_COMPRESS_GZIP);
  builder.RegisterCallbackGenericService(impl_.get());
  impl_->server = builder.BuildAndStart();
  if (!impl_->server || port == 0) {
    ADD_FAILURE() << "compressing service: cannot listen on 127.0.0.1";
    std::abort();
  }
  impl_->address = "127.0.0.1:" + std::to_string(port);
}

CompressingService::~CompressingService() {
  // The immediate deadline cancels calls still running, so Wait does not hang on them.
  impl_->server->Shutdown(std::chrono::system_clock::now());
  impl_->server->Wait();
}

const std::string& CompressingService::address() const { return impl_->address; }
