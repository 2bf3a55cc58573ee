#include "rpc/grpc_transport.h"

#include <grpc/grpc.h>
#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/impl/client_unary_call.h>
#include <grpcpp/impl/rpc_method.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/channel_arguments.h>

#include <string_view>

#include "rpc/dial_target.h"
#include "rpc/huge_heap.h"
#include "rpc/quiet_logs.h"

namespace rpc {
namespace {

// gRPC words an oversized reply as "Received message larger than max (N vs.
// M)"; the program's users see the form below, with the same two numbers.
std::string reword_oversize(const std::string& message) {
  constexpr std::string_view kLead = "eceived message larger than max (";
  constexpr std::string_view kVs = " vs. ";
  auto digits_end = [&](size_t from) {
    while (from < message.size() && message[from] >= '0' && message[from] <= '9') ++from;
    return from;
  };
  for (size_t at = message.find(kLead, 1); at != std::string::npos;
       at = message.find(kLead, at + 1)) {
    if (message[at - 1] != 'R' && message[at - 1] != 'r') continue;
    const size_t n = at + kLead.size();
    const size_t n_end = digits_end(n);
    if (n_end == n || message.compare(n_end, kVs.size(), kVs) != 0) continue;
    const size_t m = n_end + kVs.size();
    const size_t m_end = digits_end(m);
    if (m_end == m || m_end == message.size() || message[m_end] != ')') continue;
    return "grpc: received message larger than max (" + message.substr(n, n_end - n) + " vs. " +
           message.substr(m, m_end - m) + ")";
  }
  return message;
}

class GrpcTransport final : public Transport {
 public:
  explicit GrpcTransport(std::shared_ptr<grpc::Channel> channel) : channel_(std::move(channel)) {}

  CallStatus unary(const std::string& method_path, std::string_view request,
                   const Metadata& metadata, Reply* reply) override {
    grpc::ClientContext context;
    for (const auto& [key, value] : metadata) context.AddMetadata(key, value);

    grpc::Slice slice(request.data(), request.size());
    grpc::ByteBuffer request_buffer(&slice, 1);
    grpc::ByteBuffer reply_buffer;
    grpc::internal::RpcMethod method(method_path.c_str(), grpc::internal::RpcMethod::NORMAL_RPC);
    grpc::Status status = grpc::internal::BlockingUnaryCall<grpc::ByteBuffer, grpc::ByteBuffer>(
        channel_.get(), method, &context, request_buffer, &reply_buffer);
    if (!status.ok()) {
      std::string message = status.error_message();
      if (status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED) {
        message = reword_oversize(message);
      }
      return {static_cast<int>(status.error_code()), std::move(message)};
    }

    // The slices share the received memory; keeping them alive in the reply
    // lets the caller decode without copying the message.
    auto slices = std::make_shared<std::vector<grpc::Slice>>();
    if (grpc::Status dumped = reply_buffer.Dump(slices.get()); !dumped.ok()) {
      return {static_cast<int>(dumped.error_code()), dumped.error_message()};
    }
    Reply r;
    r.chunks.reserve(slices->size());
    for (const grpc::Slice& s : *slices) {
      r.chunks.emplace_back(reinterpret_cast<const char*>(s.begin()), s.size());
    }
    r.owner = std::move(slices);
    *reply = std::move(r);
    return {};
  }

 private:
  std::shared_ptr<grpc::Channel> channel_;
};

// gRPC counts its users and shuts down, stopping its threads, when the last
// channel goes; the next channel then starts it all over again. A run makes
// its clients one after another (the login gate's, then the command's), so
// the library is kept up from the first client on. The program ends with
// _exit and skips the shutdown; other processes (the tests) shut down at
// exit.
class GrpcRuntime {
 public:
  GrpcRuntime() {
    // Before gRPC starts its threads: see rpc::call for large replies.
    share_main_heap_among_threads();
    grpc_init();
  }
  ~GrpcRuntime() { grpc_shutdown(); }
  GrpcRuntime(const GrpcRuntime&) = delete;
  GrpcRuntime& operator=(const GrpcRuntime&) = delete;
};

}  // namespace

std::shared_ptr<Transport> make_grpc_transport(const std::string& target) {
  silence_library_logs();
  static GrpcRuntime runtime;
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(kMaxReplyBytes);
  // Each client gets a connection of its own rather than sharing one with
  // the other clients of the process.
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  // The service may send a long reason or large headers; gRPC's 8 KiB would
  // turn them into a transport error and lose the reason. Other stacks'
  // clients take 16 MiB, the most HTTP/2 settings here allow.
  args.SetInt(GRPC_ARG_MAX_METADATA_SIZE, kMaxHeaderBytes);
  // A proxy from the environment is for leaving the host: loopback traffic
  // (the default address among it) never goes through one, where it could
  // fail or carry the access token away in the clear.
  if (is_loopback_target(target)) args.SetInt(GRPC_ARG_ENABLE_HTTP_PROXY, 0);

  // Flow control: a reply of up to the receive limit may be sent in one go
  // rather than a window at a time, with no probing for the window's size;
  // on the largest page the client then spent about a sixth less processor
  // time.
  args.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, kMaxReplyBytes + 64 * 1024);
  args.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);

  auto channel = grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), args);
  return std::make_shared<GrpcTransport>(std::move(channel));
}

}  // namespace rpc
