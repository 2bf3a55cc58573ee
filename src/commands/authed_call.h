#pragma once
// The common course of a command's one request on the authenticated client.

#include <functional>
#include <string_view>

#include "app/command_context.h"

namespace google::protobuf {
class MessageLite;
}

// Builds a fresh authenticated client and makes one call. A client that
// cannot be built gives its own error unchanged; a failed call is wrapped in
// `wrapper` (e.g. "failed to delete license: ").
Status authed_call(CommandContext& ctx, std::string_view procedure,
                   const google::protobuf::MessageLite& request,
                   google::protobuf::MessageLite* response, std::string_view wrapper);

// The same for a reply read where it lies (see rpc::call).
Status authed_call(CommandContext& ctx, std::string_view procedure,
                   const google::protobuf::MessageLite& request, std::string_view reply_type,
                   const std::function<bool(std::string_view)>& check, rpc::ReplyBytes* reply,
                   std::string_view wrapper);
