/*
 * Answers any gRPC call with an empty message, preceded by one response header of a chosen size,
 * to show how a client copes with large headers. Each call gets a reactor that adds the header,
 * reads the request, counts it and replies. The padding is set before the server starts and only
 * read afterwards; the counter is the one thing that changes while serving.
 */
#include "support/padded_header_service.h"

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/support/server_callback.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

struct PaddedHeaderService::Impl final : grpc::CallbackGenericService {
  grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* ctx) override;

  std::string padding;
  std::string address;
  // Atomic because calls may end up on several server threads at once while the test reads the
  // count.
  std::atomic<int> calls{0};
  std::unique_ptr<grpc::Server> server;
};

namespace {

// Reads the request, then sends the padded header, an empty reply and OK.
class PaddedReactor final : public grpc::ServerGenericBidiReactor {
 public:
  PaddedReactor(PaddedHeaderService::Impl* impl, grpc::GenericCallbackServerContext* ctx)
      : impl_(impl) {
    // Added before anything is sent, since the initial metadata leaves with the first write or the
    // finish and cannot be extended later.
    ctx->AddInitialMetadata("x-padding", impl->padding);
    StartRead(&request_);
  }
  void OnReadDone(bool ok) override {
    // The client closed its side without a message; the call is not counted.
    if (!ok) {
      Finish(grpc::Status(grpc::StatusCode::INTERNAL, "no request message"));
      return;
    }
    ++impl_->calls;
    grpc::Slice empty;
    // One slice of no bytes makes a message of length zero. Finishing with OK and no message at
    // all would be an error to a unary client.
    reply_ = grpc::ByteBuffer(&empty, 1);
    StartWriteAndFinish(&reply_, grpc::WriteOptions(), grpc::Status::OK);
  }
  void OnDone() override { delete this; }

 private:
  PaddedHeaderService::Impl* impl_;
  grpc::ByteBuffer request_;
  grpc::ByteBuffer reply_;  // no bytes: every field at its zero value
};

}  // namespace

grpc::ServerGenericBidiReactor* PaddedHeaderService::Impl::CreateReactor(
    grpc::GenericCallbackServerContext* ctx) {
  return new PaddedReactor(this, ctx);
}

PaddedHeaderService::PaddedHeaderService(std::size_t padding_bytes)
    : impl_(std::make_unique<Impl>()) {
  // A size of 5 gives "ppppp"; the header's name comes on top of that.
  impl_->padding.assign(padding_bytes, 'p');
  int port = 0;
  grpc::ServerBuilder builder;
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
  builder.RegisterCallbackGenericService(impl_.get());
  impl_->server = builder.BuildAndStart();
  // `port` is filled in by BuildAndStart() and stays 0 when the address could not be bound.
  if (!impl_->server || port == 0) {
    ADD_FAILURE() << "padded header service: cannot listen on 127.0.0.1";
    std::abort();
  }
  impl_->address = "127.0.0.1:" + std::to_string(port);
}

PaddedHeaderService::~PaddedHeaderService() {
  impl_->server->Shutdown(std::chrono::system_clock::now());
  // The reactors use `impl_`, so it may be destroyed only after the server has finished with them.
  impl_->server->Wait();
}

const std::string& PaddedHeaderService::address() const { return impl_->address; }
int PaddedHeaderService::calls() const { return impl_->calls; }
