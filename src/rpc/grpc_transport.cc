#include "rpc/grpc_transport.h"

#include <grpc/byte_buffer.h>
#include <grpc/byte_buffer_reader.h>
#include <grpc/grpc.h>
#include <grpc/grpc_posix.h>
#include <grpc/grpc_security.h>
#include <grpc/slice.h>
#include <grpcpp/support/channel_arguments.h>

#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "rpc/bounded_inflate.h"
#include "rpc/dial.h"
#include "rpc/dial_plan.h"
#include "rpc/guarded_link.h"
#include "rpc/header_block_guard.h"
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

// A call's status code as the library hands it over. The library writes the
// code it received into an enum of the known codes, whatever its value: it is
// read back here as the integer it is, never as the enum, so that a code
// outside 0..16 from the wire is as defined as any other.
class StatusCodeSlot {
 public:
  grpc_status_code* target() { return reinterpret_cast<grpc_status_code*>(bytes_); }
  int value() const {
    int code = 0;
    std::memcpy(&code, bytes_, sizeof code);
    return code;
  }

 private:
  static_assert(sizeof(grpc_status_code) == sizeof(int));
  alignas(grpc_status_code) unsigned char bytes_[sizeof(grpc_status_code)] = {};
};

std::string to_string(const grpc_slice& slice) {
  return {reinterpret_cast<const char*>(GRPC_SLICE_START_PTR(slice)), GRPC_SLICE_LENGTH(slice)};
}

// The received slices, kept alive for as long as the reply that points into
// them.
struct SliceList {
  std::vector<grpc_slice> slices;
  SliceList() = default;
  SliceList(const SliceList&) = delete;
  SliceList& operator=(const SliceList&) = delete;
  ~SliceList() {
    for (grpc_slice& s : slices) grpc_slice_unref(s);
  }
};

// The library's core interface is used rather than its C++ one, whose status
// object holds the code as the enum.
//
// The transport makes its connection itself and hands the library a
// descriptor, with the header block guard in between (see GuardedLink): the
// library offers no other place to look at what the service sends before
// its parser does. The connection is made at the first call, and again at a
// later call when the service has closed it.
class GrpcTransport final : public Transport {
 public:
  GrpcTransport(Result<DialPlan> plan, const grpc::ChannelArguments& args)
      : plan_(std::move(plan)), args_(args) {}
  ~GrpcTransport() override { disconnect(); }
  GrpcTransport(const GrpcTransport&) = delete;
  GrpcTransport& operator=(const GrpcTransport&) = delete;

  CallStatus unary(const std::string& method_path, std::string_view request,
                   const Metadata& metadata, Reply* reply) override {
    if (CallStatus st = connect(); !st.ok()) return st;
    grpc_completion_queue* cq = grpc_completion_queue_create_for_pluck(nullptr);
    grpc_slice method = grpc_slice_from_copied_buffer(method_path.data(), method_path.size());
    grpc_call* call =
        grpc_channel_create_call(channel_, nullptr, GRPC_PROPAGATE_DEFAULTS, cq, method, nullptr,
                                 gpr_inf_future(GPR_CLOCK_REALTIME), nullptr);
    grpc_slice_unref(method);

    std::vector<grpc_metadata> sent(metadata.size());
    for (size_t i = 0; i < metadata.size(); ++i) {
      sent[i].key =
          grpc_slice_from_copied_buffer(metadata[i].first.data(), metadata[i].first.size());
      sent[i].value =
          grpc_slice_from_copied_buffer(metadata[i].second.data(), metadata[i].second.size());
    }
    grpc_slice request_slice = grpc_slice_from_copied_buffer(request.data(), request.size());
    grpc_byte_buffer* request_buffer = grpc_raw_byte_buffer_create(&request_slice, 1);
    grpc_slice_unref(request_slice);

    grpc_metadata_array initial;
    grpc_metadata_array trailing;
    grpc_metadata_array_init(&initial);
    grpc_metadata_array_init(&trailing);
    grpc_byte_buffer* received = nullptr;
    StatusCodeSlot code;
    grpc_slice details = grpc_empty_slice();

    grpc_op ops[6] = {};
    ops[0].op = GRPC_OP_SEND_INITIAL_METADATA;
    ops[0].data.send_initial_metadata.count = sent.size();
    ops[0].data.send_initial_metadata.metadata = sent.data();
    ops[1].op = GRPC_OP_SEND_MESSAGE;
    ops[1].data.send_message.send_message = request_buffer;
    ops[2].op = GRPC_OP_SEND_CLOSE_FROM_CLIENT;
    ops[3].op = GRPC_OP_RECV_INITIAL_METADATA;
    ops[3].data.recv_initial_metadata.recv_initial_metadata = &initial;
    ops[4].op = GRPC_OP_RECV_MESSAGE;
    ops[4].data.recv_message.recv_message = &received;
    ops[5].op = GRPC_OP_RECV_STATUS_ON_CLIENT;
    ops[5].data.recv_status_on_client.trailing_metadata = &trailing;
    ops[5].data.recv_status_on_client.status = code.target();
    ops[5].data.recv_status_on_client.status_details = &details;

    void* tag = &ops;
    CallStatus result;
    if (grpc_call_start_batch(call, ops, std::size(ops), tag, nullptr) != GRPC_CALL_OK) {
      result = {kInternal, "the call could not be started"};
    } else {
      grpc_completion_queue_pluck(cq, tag, gpr_inf_future(GPR_CLOCK_REALTIME), nullptr);
      result = {code.value(), to_string(details)};
      if (result.code == kResourceExhausted) result.message = reword_oversize(result.message);
      if (!result.ok()) {
        if (auto refusal = link_->refusal()) result = refused(*refusal);
      }
      if (result.ok()) {
        result = received == nullptr
                     ? CallStatus{kInternal, "No message returned for unary request"}
                     : take_reply(received, reply);
      }
    }

    if (received != nullptr) grpc_byte_buffer_destroy(received);
    grpc_slice_unref(details);
    grpc_metadata_array_destroy(&initial);
    grpc_metadata_array_destroy(&trailing);
    grpc_byte_buffer_destroy(request_buffer);
    for (grpc_metadata& m : sent) {
      grpc_slice_unref(m.key);
      grpc_slice_unref(m.value);
    }
    grpc_call_unref(call);
    grpc_completion_queue_shutdown(cq);
    while (grpc_completion_queue_pluck(cq, nullptr, gpr_inf_future(GPR_CLOCK_REALTIME), nullptr)
               .type != GRPC_QUEUE_SHUTDOWN) {
    }
    grpc_completion_queue_destroy(cq);
    return result;
  }

 private:
  static constexpr int kResourceExhausted = 8;
  static constexpr int kInternal = 13;
  static constexpr int kUnavailable = 14;

  CallStatus connect() {
    if (channel_ != nullptr && !link_->ended()) return {};
    disconnect();
    if (!plan_.ok()) return {kUnavailable, plan_.message()};
    Result<Connection> network = dial(plan_.value());
    if (!network.ok()) return {kUnavailable, network.message()};
    Result<std::unique_ptr<GuardedLink>> link =
        GuardedLink::start(std::move(network.value()), kMaxHeaderBlockBytes);
    if (!link.ok()) return {kUnavailable, link.message()};
    link_ = std::move(link.value());
    grpc_channel_args c_args{};
    args_.SetChannelArgs(&c_args);
    grpc_channel_credentials* credentials = grpc_insecure_credentials_create();
    channel_ = grpc_channel_create_from_fd(plan_->authority.c_str(), link_->library_fd(),
                                           credentials, &c_args);
    grpc_channel_credentials_release(credentials);
    return {};
  }

  static CallStatus refused(const GuardedLink::Refusal& refusal) {
    switch (refusal.kind) {
      case HeaderBlockGuard::Refusal::kSize: return {kResourceExhausted, refusal.message};
      case HeaderBlockGuard::Refusal::kNotHttp2: return {kUnavailable, refusal.message};
      default: return {kInternal, refusal.message};
    }
  }

  void disconnect() {
    if (channel_ != nullptr) grpc_channel_destroy(channel_);
    channel_ = nullptr;
    link_.reset();
  }

  // The slices share the received memory; keeping them alive in the reply
  // lets the caller decode without copying the message.
  static CallStatus take_reply(grpc_byte_buffer* received, Reply* reply) {
    if (received->type != GRPC_BB_RAW) return {kInternal, "the reply could not be read"};
    // Reading a compressed buffer through the library would inflate it whole.
    if (received->data.raw.compression != GRPC_COMPRESS_NONE) {
      return inflate_reply(received, reply);
    }
    grpc_byte_buffer_reader reader;
    if (grpc_byte_buffer_reader_init(&reader, received) == 0) {
      return {kInternal, "the reply could not be read"};
    }
    auto slices = std::make_shared<SliceList>();
    grpc_slice slice;
    while (grpc_byte_buffer_reader_next(&reader, &slice) != 0) slices->slices.push_back(slice);
    grpc_byte_buffer_reader_destroy(&reader);
    Reply r;
    r.chunks.reserve(slices->slices.size());
    for (const grpc_slice& s : slices->slices) {
      r.chunks.emplace_back(reinterpret_cast<const char*>(GRPC_SLICE_START_PTR(s)),
                            GRPC_SLICE_LENGTH(s));
    }
    r.owner = std::move(slices);
    *reply = std::move(r);
    return {};
  }

  static CallStatus inflate_reply(const grpc_byte_buffer* received, Reply* reply) {
    const auto& raw = received->data.raw;
    Compression compression;
    if (raw.compression == GRPC_COMPRESS_DEFLATE) {
      compression = Compression::kDeflate;
    } else if (raw.compression == GRPC_COMPRESS_GZIP) {
      compression = Compression::kGzip;
    } else {
      return {kInternal, "grpc: the received message is compressed in an unknown way"};
    }
    std::vector<std::string_view> pieces;
    pieces.reserve(raw.slice_buffer.count);
    for (size_t i = 0; i < raw.slice_buffer.count; ++i) {
      const grpc_slice& s = raw.slice_buffer.slices[i];
      pieces.emplace_back(reinterpret_cast<const char*>(GRPC_SLICE_START_PTR(s)),
                          GRPC_SLICE_LENGTH(s));
    }
    Result<Inflated> inflated = inflate_bounded(pieces, compression, kMaxReplyBytes);
    if (!inflated.ok()) {
      return {kInternal, "grpc: failed to decompress the received message: " + inflated.message()};
    }
    if (inflated->too_large) {
      return {kResourceExhausted, "grpc: received message after decompression larger than max (" +
                                      std::to_string(kMaxReplyBytes) + ")"};
    }
    *reply = Reply::from_string(std::move(inflated->bytes));
    return {};
  }

  Result<DialPlan> plan_;
  grpc::ChannelArguments args_;
  std::unique_ptr<GuardedLink> link_;
  grpc_channel* channel_ = nullptr;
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

std::shared_ptr<Transport> make_grpc_transport(const std::string& target,
                                               const ProxySettings& proxy) {
  silence_library_logs();
  static GrpcRuntime runtime;
  Result<DialPlan> plan = plan_dial(target, proxy);
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(kMaxReplyBytes);
  if (plan.ok()) args.SetString(GRPC_ARG_DEFAULT_AUTHORITY, plan->authority);
  // The service may send a long reason or large headers; gRPC's 8 KiB would
  // turn them into a transport error and lose the reason. Other stacks'
  // clients take 16 MiB, the most HTTP/2 settings here allow.
  args.SetInt(GRPC_ARG_MAX_METADATA_SIZE, kMaxHeaderBytes);
  // A header block arrives joined into one frame (see GuardedLink).
  args.SetInt(GRPC_ARG_HTTP2_MAX_FRAME_SIZE,
              static_cast<int>(HeaderBlockGuard::joined_frame_limit(kMaxHeaderBlockBytes)));
  // A compressed reply is handed over as it came and inflated here within
  // the receive limit: the library would inflate it whole before comparing
  // its size with the limit.
  args.SetInt(GRPC_ARG_ENABLE_PER_MESSAGE_DECOMPRESSION, 0);

  // Flow control: a reply of up to the receive limit may be sent in one go
  // rather than a window at a time, with no probing for the window's size;
  // on the largest page the client then spent about a sixth less processor
  // time.
  args.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, kMaxReplyBytes + 64 * 1024);
  args.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
  return std::make_shared<GrpcTransport>(std::move(plan), args);
}

}  // namespace rpc
