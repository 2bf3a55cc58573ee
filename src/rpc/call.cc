// The single path of every request: metadata, encoding, the call, decoding,
// the error text and the token-error rule.

#include <google/protobuf/message_lite.h>

#include <functional>
#include <string>

#include "rpc/chunk_stream.h"
#include "rpc/client.h"
#include "rpc/grpc_transport.h"
#include "rpc/huge_heap.h"
#include "rpc/quiet_logs.h"
#include "rpc/reply_bytes.h"
#include "rpc/status_text.h"
#include "rpc/transport.h"

namespace rpc {
namespace {

constexpr int kInternal = 13;

// HTTP/2 header values must be printable ASCII; a token that is not would
// be refused by the transport, so it is refused here before anything is sent.
bool printable_ascii(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

// The service answers a token it does not accept with "code: 10007" in the
// message; "cannot find the token" marks the one such answer that is left
// alone.
bool is_token_error(std::string_view text) {
  return text.find("code: 10007") != std::string_view::npos &&
         text.find("cannot find the token") == std::string_view::npos;
}

// Everything but the decoding: `decode` is handed the reply's pieces, and a
// reply it refuses fails as one that does not decode as `reply_type`.
Status call_with(Client& client, std::string_view procedure,
                 const google::protobuf::MessageLite& request, std::string_view reply_type,
                 const std::function<bool(Reply&)>& decode) {
  silence_library_logs();

  Metadata metadata;
  if (client.credentials) {
    // Read now, not when the client was built: a login or logout in between
    // must be seen by the next call.
    std::string token = client.credentials->access_token();
    if (!printable_ascii(token)) {
      return make_error(status_text(
          kInternal,
          "header key \"authorization\" contains value with non-printable ASCII characters"));
    }
    metadata.emplace_back("authorization", std::move(token));
  }

  std::string request_bytes;
  if (!request.SerializeToString(&request_bytes)) {
    return make_error(status_text(
        kInternal, "grpc: error while marshaling: cannot encode " + request.GetTypeName()));
  }

  std::string path = "/license.LicenseManager/";
  path += procedure;
  Reply reply;
  CallStatus result = client.transport->unary(path, request_bytes, metadata, &reply);
  if (result.ok()) {
    if (decode(reply)) return {};
    result = {kInternal, "grpc: failed to unmarshal the received message: invalid data for " +
                             std::string(reply_type)};
  }

  std::string text = status_text(result.code, result.message);
  if (client.credentials && is_token_error(text)) {
    client.credentials->refused();
    return make_error("token error [" + text + "], clearing the cached token");
  }
  return make_error(std::move(text));
}

}  // namespace

Status call(Client& client, std::string_view procedure,
            const google::protobuf::MessageLite& request, google::protobuf::MessageLite* response) {
  return call_with(client, procedure, request, response->GetTypeName(), [&](Reply& reply) {
    ChunkInputStream in(reply.chunks);
    if (response->ParseFromZeroCopyStream(&in)) return true;
    // Never hand back a half-decoded reply.
    response->Clear();
    return false;
  });
}

Status call(Client& client, std::string_view procedure,
            const google::protobuf::MessageLite& request, std::string_view reply_type,
            const std::function<bool(std::string_view)>& check, ReplyBytes* reply) {
  // A large reply is received into memory that costs few faults, with room
  // for gRPC's own buffers beside it; a heap left as it was costs only time.
  if (reply->large()) grow_heap_on_huge_pages(kMaxReplyBytes + kMaxReplyBytes / 2);
  return call_with(client, procedure, request, reply_type, [&](Reply& received) {
    reply->assign(std::move(received));
    return check(reply->view());
  });
}

}  // namespace rpc
