// The single path of every request: metadata, encoding, the call, decoding,
// the error text and the token-error rule.

#include <google/protobuf/message_lite.h>

#include "rpc/chunk_stream.h"
#include "rpc/client.h"
#include "rpc/quiet_logs.h"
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

Error clear_tokens(const TokenStore& tokens, const std::string& text) {
  tokens.file.SetToken("", "");
  if (Status st = tokens.file.WriteToConf(tokens.path); !st.ok()) {
    tokens.out.write("failed to write to conf file: " + st.message() + "\n");
  }
  return make_error("token error [" + text + "], clearing the cached token");
}

}  // namespace

Status call(Client& client, std::string_view procedure,
            const google::protobuf::MessageLite& request,
            google::protobuf::MessageLite* response) {
  silence_library_logs();

  Metadata metadata;
  if (client.tokens) {
    // Read now, not when the client was built: a login or logout in between
    // must be seen by the next call.
    const std::string& token = client.tokens->file.Token.AccessToken;
    if (!printable_ascii(token)) {
      return make_error(status_text(
          kInternal,
          "header key \"authorization\" contains value with non-printable ASCII characters"));
    }
    metadata.emplace_back("authorization", token);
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
    ChunkInputStream in(reply.chunks);
    if (response->ParseFromZeroCopyStream(&in)) return {};
    // Never hand back a half-decoded reply.
    response->Clear();
    result = {kInternal, "grpc: failed to unmarshal the received message: invalid data for " +
                             response->GetTypeName()};
  }

  std::string text = status_text(result.code, result.message);
  if (client.tokens && is_token_error(text)) return clear_tokens(*client.tokens, text);
  return make_error(std::move(text));
}

}  // namespace rpc
